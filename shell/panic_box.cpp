// Error box and immediate exit of the panic route, for X11.
#include "shell/panic_box.h"

#include <unistd.h>

#include <cstdio>

#include <tcl.h>
#include <tk.h>

#include "shell/bootstrap_scripts.h"

namespace {

Tcl_Interp* boxInterp = nullptr;

// Keeps the box modal to the whole program: pointer and key events for
// windows of any other Tk interpreter in the process (the application's own
// windows) are dropped while the box is shown; everything else, redrawing
// included, goes through.
Tk_RestrictAction OnlyBoxInput(ClientData, XEvent* event) {
  switch (event->type) {
    case KeyPress:
    case KeyRelease:
    case ButtonPress:
    case ButtonRelease:
    case MotionNotify:
    case EnterNotify:
    case LeaveNotify:
      break;
    default:
      return TK_PROCESS_EVENT;
  }
  Tk_Window window = Tk_IdToWindow(event->xany.display, event->xany.window);
  if (window != nullptr && Tk_Interp(window) != boxInterp) {
    return TK_DISCARD_EVENT;
  }
  return TK_PROCESS_EVENT;
}

int Evaluate(Tcl_Interp* interp, const char* script) {
  Tcl_Obj* text = Tcl_NewStringObj(script, -1);
  Tcl_IncrRefCount(text);
  int status = Tcl_EvalObjEx(interp, text, TCL_EVAL_GLOBAL);
  Tcl_DecrRefCount(text);
  return status;
}

}  // namespace

// Opens the box in an interpreter of its own, leaving every other interpreter
// as it is. tkInit is predefined as a no-op so that Tk_Init loads no script
// library; argv0 makes the box's X class "Velor", like the main window's.
// The interpreter is left alive: the process ends right after.
bool ShowPanicBox(const char* title, const char* text) {
  boxInterp = Tcl_CreateInterp();
  Tcl_SetVar(boxInterp, "argv0", "velor", TCL_GLOBAL_ONLY);
  if (Evaluate(boxInterp, "proc tkInit {} {}") != TCL_OK ||
      Tk_Init(boxInterp) != TCL_OK) {
    return false;
  }
  if (Evaluate(boxInterp, PanicBoxScript) != TCL_OK) return false;

  ClientData previous = nullptr;
  Tk_RestrictEvents(OnlyBoxInput, nullptr, &previous);
  Tcl_Obj* words[] = {Tcl_NewStringObj("ZEL_PanicBox", -1),
                      Tcl_NewStringObj(title, -1), Tcl_NewStringObj(text, -1)};
  for (Tcl_Obj* word : words) Tcl_IncrRefCount(word);
  int status = Tcl_EvalObjv(boxInterp, 3, words, TCL_EVAL_GLOBAL);
  for (Tcl_Obj* word : words) Tcl_DecrRefCount(word);
  if (status != TCL_OK) {
    std::fprintf(stderr, "The error box failed: %s\n",
                 Tcl_GetStringResult(boxInterp));
  }
  return status == TCL_OK;
}

void ExitImmediately(int status) { _exit(status); }
