/* A Tcl extension that test libraries load into glimor: a panic raised on a
 * thread of its own, and an exit handler that leaves a mark. */
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <tcl.h>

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

int Boxtest_Init(Tcl_Interp *interp) {
  Tcl_CreateObjCommand(interp, "box_test_thread_panic", ThreadPanicCmd, NULL, NULL);
  Tcl_CreateObjCommand(interp, "box_test_exit_mark", ExitMarkCmd, NULL, NULL);
  Tcl_CreateObjCommand(interp, "box_test_panic", PanicCmd, NULL, NULL);
  return TCL_OK;
}
