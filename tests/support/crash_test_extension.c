/* A Tcl extension that crashes glimor in the ways extensions do. */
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
 * store after the call keeps this frame on the stack. */
__attribute__((noinline)) static void FreeInsideBlock(void) {
  volatile size_t offset = 16;
  char *block = malloc(64);
  free(block + offset);
  freed = 1;
}

static void ReturningPanic(const char *format, ...) { (void)format; }

/* crash_test kind: crashes glimor. The kinds: null (a store through a null
 * pointer), overflow (of the calling thread's stack), abort, bus (SIGBUS from a truncated mapped
 * file), divide (an integer division by zero, which traps where the processor traps it), thread (a
 * null pointer on a worker thread, while the main thread waits for it), panic (Tcl's panic after
 * this extension's own panic procedure returned), heap (a free that glibc's heap check refuses);
 * "crash_test report TEXT" reports the text through the framework. Returns an error only when
 * the crash did not happen. */
static int CrashCmd(ClientData data, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]) {
  const char *kind;
  (void)data;
  if (objc == 3 && strcmp(Tcl_GetString(objv[1]), "report") == 0) {
    CrashTestReport(Tcl_GetString(objv[2]));
    return TCL_OK;
  }
  if (objc != 2) {
    Tcl_WrongNumArgs(interp, 1, objv, "kind");
    return TCL_ERROR;
  }
  kind = Tcl_GetString(objv[1]);
  if (strcmp(kind, "null") == 0) {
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
