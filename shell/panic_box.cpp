// Error box and immediate exit of the panic route, for X11.
#include "shell/panic_box.h"

#include <unistd.h>

#include <cstdio>
#include <initializer_list>

#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <tcl.h>
#include <tk.h>

#include "misc/internal/evaluation.h"
#include "shell/bootstrap_scripts.h"
#include "shell/display_wait.h"
#include "shell/error_stream.h"
#include "shell/pointer_monitor.h"
#include "shell/send_registry.h"

using velor::misc::internal::EvalHeapCopy;
using velor::misc::internal::EvalWords;

namespace {

Tcl_Interp* boxInterp = nullptr;

// Keeps the box modal to the whole program and the rest of it still: every
// event for a window of any other Tk interpreter in the process (input,
// window-manager messages, send requests arriving on the communication
// window) is dropped while the box is shown. The box's own windows, and
// windows Tk does not know, get theirs. Selection traffic always passes:
// the clipboard's window belongs to whichever interpreter first used it,
// and Tk answers requests for it in C (a script handler of a silenced
// interpreter is refused).
Tk_RestrictAction OnlyBoxEvents(ClientData, XEvent* event) {
  if (event->type == SelectionRequest || event->type == SelectionClear ||
      event->type == SelectionNotify) {
    return TK_PROCESS_EVENT;
  }
  Tk_Window window = Tk_IdToWindow(event->xany.display, event->xany.window);
  if (window != nullptr && Tk_Interp(window) != boxInterp) {
    return TK_DISCARD_EVENT;
  }
  return TK_PROCESS_EVENT;
}

// Losing the X server while the box shows ends the process like every other
// panic exit (Xlib's own handler would print a message and call exit, which
// runs the exit handlers).
int OnDisplayLost(Display*) { ExitImmediately(1); }

Tcl_Obj* NumberList(std::initializer_list<int> numbers) {
  Tcl_Obj* list = Tcl_NewListObj(0, nullptr);
  for (int number : numbers) Tcl_ListObjAppendElement(nullptr, list, Tcl_NewIntObj(number));
  return list;
}

// The key of the key symbol in the display's keyboard map, or the key that
// holds it on a US layout (the evdev and xfree86 key codes agree on A and C)
// when no group of the map has it, as in a Cyrillic-only layout.
int KeyOf(Display* display, KeySym symbol, int usual) {
  int code = XKeysymToKeycode(display, symbol);
  return code != 0 ? code : usual;
}

}  // namespace

// Opens the box in an interpreter of its own, leaving every other interpreter
// as it is. tkInit is predefined as a no-op so that Tk_Init loads no script
// library; argv0 makes the box's X class "Velor", like the main window's.
// The process's names are taken out of the display's send registry, so
// that senders fail at once instead of waiting for an answer that never
// comes. The box script gets the monitor's area and the key codes of A and
// C besides the title and the text. The interpreter is left alive: the
// process ends right after.
void ShowPanicBox(const char* title, const char* text, const char* copy) {
  XSetIOErrorHandler(OnDisplayLost);
  boxInterp = Tcl_CreateInterp();
  Tcl_SetVar(boxInterp, "argv0", "velor", TCL_GLOBAL_ONLY);
  if (EvalHeapCopy(boxInterp, "proc tkInit {} {}") != TCL_OK) {
    ReportBoxFailure(Tcl_GetStringResult(boxInterp));
    return;
  }
  BoundDisplayWait("");
  int status = Tk_Init(boxInterp);
  EndDisplayWait();
  if (status != TCL_OK) return;
  Tk_Window mainWindow = Tk_MainWindow(boxInterp);
  WithdrawSendNames(mainWindow);
  if (Tcl_Eval(boxInterp, PanicBoxScript) != TCL_OK) {
    ReportBoxFailure(Tcl_GetStringResult(boxInterp));
    return;
  }

  ClientData previous = nullptr;
  Tk_RestrictEvents(OnlyBoxEvents, nullptr, &previous);
  Display* display = Tk_Display(mainWindow);
  MonitorArea area = PointerMonitor(display, Tk_ScreenNumber(mainWindow));
  Tcl_Obj* words[] = {
      Tcl_NewStringObj("ZEL_PanicBox", -1),
      Tcl_NewStringObj(title, -1),
      Tcl_NewStringObj(text, -1),
      NumberList({area.x, area.y, area.width, area.height}),
      NumberList({KeyOf(display, XK_a, 38), KeyOf(display, XK_c, 54)}),
      Tcl_NewStringObj(copy != nullptr ? copy : "", -1),
  };
  if (EvalWords(boxInterp, 6, words, TCL_EVAL_GLOBAL) != TCL_OK)
    ReportBoxFailure(Tcl_GetStringResult(boxInterp));
}

void ReportBoxFailure(const char* reason) {
  char text[4200];
  std::snprintf(text, sizeof text, "The error box failed: %s", reason);
  WriteErrorText(text);
}

void ExitImmediately(int status) { _exit(status); }
