/* A Tcl extension that crashes glimor in the ways extensions do. */
#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <tcl.h>

/* Loaded through volatile pointers, so the compiler emits the access itself
 * rather than a trap of its own for a known null pointer. */
static int *volatile nullPointer = NULL;

static void *CrashOnWorker(void *unused) {
  (void)unused;
  *nullPointer = 1;
  return NULL;
}

static volatile int neverReached = -1;

/* Calls itself until the stack overflows. */
static int Recurse(int depth) {
  volatile char frame[1024];
  if (depth == neverReached) return 0;
  frame[0] = (char)depth;
  return Recurse(depth + 1) + frame[0];
}

static void *OverflowOnWorker(void *unused) {
  (void)unused;
  Recurse(0);
  return NULL;
}

/* Threads that crash together once all have reached the barrier. */
static pthread_barrier_t together;

static void *CrashTogether(void *unused) {
  (void)unused;
  pthread_barrier_wait(&together);
  *nullPointer = 1;
  return NULL;
}

/* What the module's destructor does while the process exits: nothing (0),
 * 'n' a null pointer, 'p' a panic, 'w' wake the worker that waits on
 * exitWake and wait for its crash to end the process. */
static char atExit = 0;
static int exitWake[2] = {-1, -1};

static void *CrashWhenWoken(void *unused) {
  char byte;
  (void)unused;
  while (read(exitWake[0], &byte, 1) < 0 && errno == EINTR) {
  }
  *nullPointer = 1;
  return NULL;
}

__attribute__((destructor)) static void WhileExiting(void) {
  if (atExit == 'n') {
    *nullPointer = 1;
  } else if (atExit == 'p') {
    Tcl_Panic("%s", "exit-time panic");
  } else if (atExit == 'w') {
    if (write(exitWake[1], "w", 1) == 1) sleep(20);
  }
}

/* Reads a page of a mapped file after the file was truncated. */
__attribute__((noinline)) static int ReadTruncatedMapping(void) {
  char path[] = "/tmp/crash_test_XXXXXX";
  long page = sysconf(_SC_PAGESIZE);
  volatile char *mapped;
  int fd = mkstemp(path);
  if (fd < 0) return -1;
  unlink(path);
  if (ftruncate(fd, page) != 0) return -1;
  mapped = mmap(NULL, (size_t)page, PROT_READ, MAP_SHARED, fd, 0);
  if (mapped == MAP_FAILED || ftruncate(fd, 0) != 0) return -1;
  return mapped[0];
}

/* Adds the text to the framework's message log as a report of the framework does
 * (crash_test_report.cpp). */
int CrashTestReport(const char *text);

static volatile int freed = 0;

/* Frees a pointer into the middle of a block: glibc's heap check aborts. The
 * store after the call keeps this frame on the stack; the volatile block keeps
 * the compiler from dropping the allocation and its free. */
__attribute__((noinline)) static void FreeInsideBlock(void) {
  volatile size_t offset = 16;
  char *volatile block = malloc(64);
  free(block + offset);
  freed = 1;
}

static void ReturningPanic(const char *format, ...) { (void)format; }

/* Crashes after what leave made of the process's descriptors: 'r' closes
 * 3-1023 and opens the file path (which takes the lowest free number), 'f'
 * fills standard error while it is a pipe or a FIFO (non-blocking until it
 * is full, then blocking again), 'u' uses up every descriptor. */
__attribute__((noinline)) static int CrashAfter(char leave, const char *path) {
  int fd;
  if (leave == 'r') {
    for (fd = 3; fd < 1024; ++fd) close(fd);
    if (open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644) < 0) return -1;
  } else if (leave == 'f') {
    static const char filler[4096] = {'x'};
    int flags = fcntl(STDERR_FILENO, F_GETFL);
    fcntl(STDERR_FILENO, F_SETFL, flags | O_NONBLOCK);
    while (write(STDERR_FILENO, filler, sizeof filler) > 0) {
    }
    while (write(STDERR_FILENO, filler, 1) > 0) {
    }
    fcntl(STDERR_FILENO, F_SETFL, flags);
  } else if (leave == 'u') {
    while (open("/dev/null", O_RDONLY) >= 0) {
    }
    if (errno != EMFILE) return -1;
  }
  *nullPointer = 1;
  return 0;
}

/* Starts the threads (and the caller too, when withMain) crashing at once. */
__attribute__((noinline)) static int CrashAtOnce(int threads, int withMain) {
  pthread_t worker[2];
  int i;
  pthread_barrier_init(&together, NULL, (unsigned)(threads + withMain));
  for (i = 0; i < threads; ++i) {
    if (pthread_create(&worker[i], NULL, CrashTogether, NULL) != 0) return -1;
  }
  if (withMain) CrashTogether(NULL);
  for (i = 0; i < threads; ++i) pthread_join(worker[i], NULL);
  return -1;
}

/* crash_test kind: crashes glimor. The kinds: null (a store through a null
 * pointer), overflow (of the calling thread's stack), abort, bus (SIGBUS from a truncated mapped
 * file), divide (an integer division by zero, which traps where the processor traps it), thread (a
 * null pointer on a worker thread, while the main thread waits for it), panic (Tcl's panic after
 * this extension's own panic procedure returned), heap (a free that glibc's heap check refuses);
 * "crash_test report TEXT" reports the text through the framework. Returns an error only when
 * the crash did not happen. More kinds: thread-overflow (a worker's stack overflows), two-threads
 * and main-and-worker (crashes on two threads at once), at-exit null|panic|worker (arms the
 * module's destructor, for an exit that follows), reuse-stream path, full-stderr and files (the
 * kinds of CrashAfter). */
static int CrashCmd(ClientData data, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]) {
  const char *kind;
  (void)data;
  if (objc == 3 && strcmp(Tcl_GetString(objv[1]), "report") == 0) {
    CrashTestReport(Tcl_GetString(objv[2]));
    return TCL_OK;
  }
  if (objc != 2 && objc != 3) {
    Tcl_WrongNumArgs(interp, 1, objv, "kind ?argument?");
    return TCL_ERROR;
  }
  kind = Tcl_GetString(objv[1]);
  if (strcmp(kind, "at-exit") == 0 && objc == 3) {
    pthread_t worker;
    atExit = Tcl_GetString(objv[2])[0];
    if (atExit != 'w') return TCL_OK;
    if (pipe(exitWake) == 0 && pthread_create(&worker, NULL, CrashWhenWoken, NULL) == 0) {
      return TCL_OK;
    }
  } else if (strcmp(kind, "reuse-stream") == 0 && objc == 3) {
    CrashAfter('r', Tcl_GetString(objv[2]));
  } else if (strcmp(kind, "full-stderr") == 0) {
    CrashAfter('f', NULL);
  } else if (strcmp(kind, "files") == 0) {
    CrashAfter('u', NULL);
  } else if (strcmp(kind, "two-threads") == 0) {
    CrashAtOnce(2, 0);
  } else if (strcmp(kind, "main-and-worker") == 0) {
    CrashAtOnce(1, 1);
  } else if (strcmp(kind, "thread-overflow") == 0) {
    pthread_t worker;
    if (pthread_create(&worker, NULL, OverflowOnWorker, NULL) == 0) pthread_join(worker, NULL);
  } else if (strcmp(kind, "null") == 0) {
    *nullPointer = 1;
  } else if (strcmp(kind, "abort") == 0) {
    abort();
  } else if (strcmp(kind, "heap") == 0) {
    FreeInsideBlock();
  } else if (strcmp(kind, "bus") == 0) {
    ReadTruncatedMapping();
  } else if (strcmp(kind, "divide") == 0) {
    volatile int dividend = 1, zero = 0;
    volatile int quotient = dividend / zero;
    (void)quotient;
  } else if (strcmp(kind, "overflow") == 0) {
    Recurse(0);
  } else if (strcmp(kind, "child") == 0) {
    int status = 0;
    pid_t child = fork();
    if (child == 0) {
      *nullPointer = 1;
      _exit(0);
    }
    if (child > 0 && waitpid(child, &status, 0) == child && WIFSIGNALED(status)) {
      Tcl_SetObjResult(interp, Tcl_NewIntObj(WTERMSIG(status)));
      return TCL_OK;
    }
  } else if (strcmp(kind, "thread") == 0) {
    pthread_t worker;
    if (pthread_create(&worker, NULL, CrashOnWorker, NULL) == 0) pthread_join(worker, NULL);
  } else if (strcmp(kind, "panic") == 0) {
    Tcl_SetPanicProc(ReturningPanic);
    Tcl_Panic("the extension's panic");
  }
  Tcl_SetObjResult(interp, Tcl_ObjPrintf("no crash from %s", kind));
  return TCL_ERROR;
}

/* Built as extensions are, against Tcl's stubs (which the support library's report needs). */
int Crashtest_Init(Tcl_Interp *interp) {
  if (Tcl_InitStubs(interp, "8.6", 0) == NULL) return TCL_ERROR;
  Tcl_CreateObjCommand(interp, "crash_test", CrashCmd, NULL, NULL);
  return TCL_OK;
}
