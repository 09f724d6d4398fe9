/* Preloaded into glimor by a test: when the crash handler asks for the
 * description of a segmentation fault, the thread is sent SIGABRT, a crash
 * signal of another kind, before the description is given. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <signal.h>
#include <string.h>

typedef const char *Describe(int);
static Describe *next;

/* Resolved before any crash: dlsym is not safe in a signal handler. */
__attribute__((constructor)) static void FindNext(void) {
  next = (Describe *)dlsym(RTLD_NEXT, "sigdescr_np");
}

const char *sigdescr_np(int signal) {
  if (signal == SIGSEGV) raise(SIGABRT);
  return next != NULL ? next(signal) : NULL;
}
