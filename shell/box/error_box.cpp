// Error box of the panic route, for X11.
#include "shell/box/error_box.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>

#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <tcl.h>
#include <tk.h>

#include "misc/host/evaluation.h"
#include "shell/box/display_failure.h"
#include "shell/box/display_wait.h"
#include "shell/box/error_box_script.h"
#include "shell/box/error_stream.h"
#include "shell/box/exit_immediately.h"
#include "shell/box/pointer_monitor.h"
#include "shell/box/send_registry.h"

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

// The toplevel window that Tk wraps the main window in, which the window
// manager sees and which carries the box's properties: the main window's
// parent, before any window manager has reparented it.
Window WrapperOf(Tk_Window window) {
  Window root = 0, parent = 0, *children = nullptr;
  unsigned int count = 0;
  Tk_MakeWindowExist(window);
  if (XQueryTree(Tk_Display(window), Tk_WindowId(window), &root, &parent, &children, &count) == 0) {
    return Tk_WindowId(window);
  }
  if (children != nullptr) XFree(children);
  return parent != root ? parent : Tk_WindowId(window);
}

// The start-up notification this process completes: the desktop set it for
// glimor's start (a desktop entry with StartupNotify=true).
constexpr char kStartupVariable[] = "DESKTOP_STARTUP_ID";

// The box's wrapper, found before it is mapped.
Window boxWrapper = 0;

// ZEL_PanicDeclare: before the box is mapped, names the start-up it belongs
// to on its window (_NET_STARTUP_ID), for the desktop.
int DeclareCommand(ClientData, Tcl_Interp* interp, int, Tcl_Obj* const*) {
  Tk_Window mainWindow = Tk_MainWindow(interp);
  boxWrapper = WrapperOf(mainWindow);
  const char* startup = std::getenv(kStartupVariable);
  if (startup == nullptr || *startup == '\0') return TCL_OK;
  Display* display = Tk_Display(mainWindow);
  XChangeProperty(display, boxWrapper, XInternAtom(display, "_NET_STARTUP_ID", False),
                  XInternAtom(display, "UTF8_STRING", False), 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(startup),
                  static_cast<int>(std::strlen(startup)));
  return TCL_OK;
}

// ZEL_PanicStartupComplete: once the box shows, ends the start-up
// notification, so that the desktop stops showing glimor as starting: the
// message "remove: ID=..." (the value quoted) goes to the root window in
// pieces of 20 bytes, the last one holding its terminating NUL.
int StartupCompleteCommand(ClientData, Tcl_Interp* interp, int, Tcl_Obj* const*) {
  const char* startup = std::getenv(kStartupVariable);
  if (startup == nullptr || *startup == '\0') return TCL_OK;
  std::string message = "remove: ID=\"";
  for (const char* c = startup; *c != '\0'; ++c) {
    if (*c == '"' || *c == '\\') message.push_back('\\');
    message.push_back(*c);
  }
  message += '"';
  message.push_back('\0');
  Tk_Window mainWindow = Tk_MainWindow(interp);
  Display* display = Tk_Display(mainWindow);
  Window root = RootWindow(display, Tk_ScreenNumber(mainWindow));
  XEvent event = {};
  event.xclient.type = ClientMessage;
  event.xclient.display = display;
  event.xclient.window = boxWrapper;
  event.xclient.format = 8;
  Atom first = XInternAtom(display, "_NET_STARTUP_INFO_BEGIN", False);
  Atom more = XInternAtom(display, "_NET_STARTUP_INFO", False);
  for (size_t start = 0; start < message.size(); start += sizeof event.xclient.data.b) {
    event.xclient.message_type = start == 0 ? first : more;
    std::memset(event.xclient.data.b, 0, sizeof event.xclient.data.b);
    message.copy(event.xclient.data.b, sizeof event.xclient.data.b, start);
    XSendEvent(display, root, False, PropertyChangeMask, &event);
  }
  XFlush(display);
  unsetenv(kStartupVariable);
  return TCL_OK;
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
void ShowErrorBox(const char* title, const char* text, bool displayReached, const char* copy) {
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
  if (status != TCL_OK) {
    if (displayReached) {
      std::string reason = Tcl_GetStringResult(boxInterp);
      std::string why = DisplayFailure(std::getenv("DISPLAY"));
      if (!why.empty()) reason += ": " + why;
      ReportBoxFailure(reason.c_str());
    }
    return;
  }
  Tk_Window mainWindow = Tk_MainWindow(boxInterp);
  WithdrawSendNames(mainWindow);
  Tcl_CreateObjCommand(boxInterp, "ZEL_PanicDeclare", DeclareCommand, nullptr, nullptr);
  Tcl_CreateObjCommand(boxInterp, "ZEL_PanicStartupComplete", StartupCompleteCommand, nullptr,
                       nullptr);
  if (Tcl_Eval(boxInterp, ErrorBoxScript) != TCL_OK) {
    ReportBoxFailure(Tcl_GetStringResult(boxInterp));
    return;
  }

  ClientData previous = nullptr;
  Tk_RestrictEvents(OnlyBoxEvents, nullptr, &previous);
  Display* display = Tk_Display(mainWindow);
  MonitorArea area = PointerMonitor(display, Tk_ScreenNumber(mainWindow));
  Tcl_Obj* words[] = {
      Tcl_NewStringObj("ZEL_ErrorBox", -1),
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
