/* A Tcl extension that test libraries load into glimor: panics on the main
 * thread and on a thread of its own, an exit handler that leaves a mark, and
 * what C code can leave behind in the process before the library fails
 * (grabs, X error handlers, its own panic procedure, timers, a forked child,
 * an alarm, resource limits). */
#include <errno.h>
#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <pthread.h>
#include <signal.h>
#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <X11/Xlib.h>
#include <tcl.h>
#include <tk.h>

static char panicText[256];
static char markPath[4096];

static void *PanicOnWorker(void *unused) {
  (void)unused;
  Tcl_Sleep(300);
  Tcl_Panic("%s", panicText);
  return NULL;
}

/* box_test_thread_panic text: returns at once; 300 ms later a new thread
 * raises the panic, while the main thread goes on with its event loop. */
static int ThreadPanicCmd(ClientData data, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]) {
  pthread_t worker;
  (void)data;
  if (objc != 2) {
    Tcl_WrongNumArgs(interp, 1, objv, "text");
    return TCL_ERROR;
  }
  snprintf(panicText, sizeof panicText, "%s", Tcl_GetString(objv[1]));
  if (pthread_create(&worker, NULL, PanicOnWorker, NULL) != 0) {
    Tcl_SetResult(interp, "no thread", TCL_STATIC);
    return TCL_ERROR;
  }
  pthread_detach(worker);
  return TCL_OK;
}

/* box_test_panic text: raises the panic on the calling (main) thread. */
static int PanicCmd(ClientData data, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]) {
  (void)data;
  if (objc != 2) {
    Tcl_WrongNumArgs(interp, 1, objv, "text");
    return TCL_ERROR;
  }
  Tcl_Panic("%s", Tcl_GetString(objv[1]));
  return TCL_OK;
}

/* box_test_panic_bytes bytes: raises the panic on the main thread with
 * the bytes of a byte array as they are, whatever they hold. */
static int PanicBytesCmd(ClientData data, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]) {
  char text[256];
  int length;
  const unsigned char *bytes;
  (void)data;
  if (objc != 2) {
    Tcl_WrongNumArgs(interp, 1, objv, "bytes");
    return TCL_ERROR;
  }
  bytes = Tcl_GetByteArrayFromObj(objv[1], &length);
  if (length >= (int)sizeof text) length = (int)sizeof text - 1;
  memcpy(text, bytes, (size_t)length);
  text[length] = '\0';
  Tcl_Panic("%s", text);
  return TCL_OK;
}

static void WriteMark(void) {
  FILE *file = fopen(markPath, "w");
  if (file != NULL) fclose(file);
}

/* box_test_exit_mark path: creates the file when the process ends through
 * exit, which runs the exit handlers. */
static int ExitMarkCmd(ClientData data, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]) {
  (void)data;
  if (objc != 2) {
    Tcl_WrongNumArgs(interp, 1, objv, "path");
    return TCL_ERROR;
  }
  snprintf(markPath, sizeof markPath, "%s", Tcl_GetString(objv[1]));
  atexit(WriteMark);
  return TCL_OK;
}

static int PanicOnXError(Display *display, XErrorEvent *event) {
  (void)display;
  Tcl_Panic("X error %d in an extension", event->error_code);
  return 0;
}

static int ExitOnXError(Display *display, XErrorEvent *event) {
  (void)display;
  (void)event;
  exit(0);
}

static void ReturningPanic(const char *format, ...) { (void)format; }

static void ExitZero(ClientData data) {
  (void)data;
  _exit(0);
}

/* box_test_leave what ?number?: leaves one thing behind in the process.
 *   grab          a keyboard and pointer grab on a connection of its own
 *   xerror-panic  an X error whose handler raises a panic, on Tk's display
 *   xerror-exit   a handler that exits 0, and a request that fails once it
 *                 is sent (left in Xlib's buffer: the next flush sends it)
 *   panic-proc    a panic procedure of its own that returns
 *   timer         a C timer that ends the process with 0 after 1.5 s
 *   fork          a child that keeps glimor's descriptors for 5 s
 *   alarm         an alarm in number seconds
 *   signals       SIGUSR1 blocked and SIGINT ignored
 *   files         a limit of number open files
 *   nofile, stack, data, fsize
 *                 a soft limit of number (files or bytes), the hard one kept
 *   deathsignal   SIGKILL as the parent-death signal
 *   seccomp       a seccomp filter that refuses socket() with EPERM, for
 *                 this process and every image it execs
 *   memory        an address-space limit number bytes above what is mapped */
#if defined(__x86_64__)
#define FILTER_ARCH AUDIT_ARCH_X86_64
#elif defined(__aarch64__)
#define FILTER_ARCH AUDIT_ARCH_AARCH64
#endif

/* Refuses socket() with EPERM; every other call of this architecture passes. */
static int RefuseSockets(void) {
  struct sock_filter code[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, arch)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, FILTER_ARCH, 1, 0),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_socket, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (EPERM & SECCOMP_RET_DATA)),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  struct sock_fprog program = {(unsigned short)(sizeof code / sizeof code[0]), code};
  if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) return -1;
  return prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program, 0, 0);
}

static int LeaveCmd(ClientData data, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]) {
  const char *what;
  long number = 0;
  (void)data;
  if (objc < 2 || objc > 3 || (objc == 3 && Tcl_GetLongFromObj(interp, objv[2], &number))) {
    Tcl_WrongNumArgs(interp, 1, objv, "what ?number?");
    return TCL_ERROR;
  }
  what = Tcl_GetString(objv[1]);
  if (strcmp(what, "grab") == 0) {
    Display *own = XOpenDisplay(NULL);
    if (own == NULL) return TCL_ERROR;
    XGrabKeyboard(own, DefaultRootWindow(own), False, GrabModeAsync, GrabModeAsync, CurrentTime);
    XGrabPointer(own, DefaultRootWindow(own), False, ButtonPressMask, GrabModeAsync, GrabModeAsync,
                 None, None, CurrentTime);
    XSync(own, False);
  } else if (strcmp(what, "xerror-panic") == 0 || strcmp(what, "xerror-exit") == 0) {
    Display *display = Tk_Display(Tk_MainWindow(interp));
    XSetErrorHandler(what[7] == 'p' ? PanicOnXError : ExitOnXError);
    XDestroyWindow(display, (Window)0x7ffffff);
    if (what[7] == 'p') XSync(display, False);
  } else if (strcmp(what, "panic-proc") == 0) {
    Tcl_SetPanicProc(ReturningPanic);
  } else if (strcmp(what, "timer") == 0) {
    Tcl_CreateTimerHandler(1500, ExitZero, NULL);
  } else if (strcmp(what, "fork") == 0) {
    if (fork() == 0) {
      int null = open("/dev/null", O_RDWR);
      dup2(null, 0);
      dup2(null, 1);
      dup2(null, 2);
      sleep(5);
      _exit(0);
    }
  } else if (strcmp(what, "alarm") == 0) {
    alarm((unsigned)number);
  } else if (strcmp(what, "signals") == 0) {
    sigset_t blocked;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGUSR1);
    sigprocmask(SIG_BLOCK, &blocked, NULL);
    signal(SIGINT, SIG_IGN);
  } else if (strcmp(what, "nofile") == 0 || strcmp(what, "stack") == 0 ||
             strcmp(what, "data") == 0 || strcmp(what, "fsize") == 0) {
    int resource = what[0] == 'n'   ? RLIMIT_NOFILE
                   : what[0] == 's' ? RLIMIT_STACK
                   : what[0] == 'd' ? RLIMIT_DATA
                                    : RLIMIT_FSIZE;
    struct rlimit limit;
    if (getrlimit(resource, &limit) != 0) return TCL_ERROR;
    limit.rlim_cur = (rlim_t)number;
    if (setrlimit(resource, &limit) != 0) return TCL_ERROR;
  } else if (strcmp(what, "seccomp") == 0) {
    if (RefuseSockets() != 0) {
      Tcl_SetResult(interp, "no seccomp filter", TCL_STATIC);
      return TCL_ERROR;
    }
  } else if (strcmp(what, "deathsignal") == 0) {
    if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) return TCL_ERROR;
  } else if (strcmp(what, "files") == 0 || strcmp(what, "memory") == 0) {
    struct rlimit limit;
    if (what[0] == 'm') {
      long pages = 0;
      FILE *statm = fopen("/proc/self/statm", "r");
      if (statm == NULL || fscanf(statm, "%ld", &pages) != 1) return TCL_ERROR;
      fclose(statm);
      number += pages * sysconf(_SC_PAGESIZE);
    }
    limit.rlim_cur = limit.rlim_max = (rlim_t)number;
    if (setrlimit(what[0] == 'm' ? RLIMIT_AS : RLIMIT_NOFILE, &limit) != 0) return TCL_ERROR;
  } else {
    Tcl_SetResult(interp, "unknown thing to leave", TCL_STATIC);
    return TCL_ERROR;
  }
  return TCL_OK;
}

int Boxtest_Init(Tcl_Interp *interp) {
  Tcl_CreateObjCommand(interp, "box_test_thread_panic", ThreadPanicCmd, NULL, NULL);
  Tcl_CreateObjCommand(interp, "box_test_exit_mark", ExitMarkCmd, NULL, NULL);
  Tcl_CreateObjCommand(interp, "box_test_panic", PanicCmd, NULL, NULL);
  Tcl_CreateObjCommand(interp, "box_test_panic_bytes", PanicBytesCmd, NULL, NULL);
  Tcl_CreateObjCommand(interp, "box_test_leave", LeaveCmd, NULL, NULL);
  return TCL_OK;
}
