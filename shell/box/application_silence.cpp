// Stopping the application's scripts once a panic has begun, when the box is
// shown in the failed process itself: only the box may run from then on.
#include "shell/box/application_silence.h"

#include <cstddef>

#include <tcl.h>
#include <tk.h>

#include "misc/host/evaluation.h"

using velor::misc::internal::WithWordsHeld;

namespace {

// A built-in command's implementation, noted before any script of the
// library ran, so that the panic route calls it directly and never a
// replacement the library defined under its name. Tk's commands take the
// main window of the interpreter they run in as their data: that is looked
// up again when they are called (the library may have destroyed it), and the
// same implementation serves every interpreter with Tk.
struct Builtin {
  Tcl_ObjCmdProc* proc = nullptr;
  ClientData data = nullptr;
};

struct ApplicationState {
  Tcl_Interp* interp = nullptr;  // the interpreter start-up runs in
  bool startupComplete = false;
  Builtin after, fileevent, interpCommand, grab, winfo, wm;
} application;

Builtin Lookup(Tcl_Interp* interp, const char* name) {
  Tcl_CmdInfo info;
  Builtin builtin;
  if (Tcl_GetCommandInfo(interp, name, &info) != 0 && info.isNativeObjectProc) {
    builtin.proc = info.objProc;
    builtin.data = info.objClientData;
  }
  return builtin;
}

// Calls the built-in with the words: the texts, then the object extra when
// given. Returns its status, TCL_ERROR when the built-in was never found;
// the result stays in the interpreter.
template <size_t N>
int Call(const Builtin& builtin, Tcl_Interp* interp, const char* const (&texts)[N],
         Tcl_Obj* extra = nullptr) {
  if (builtin.proc == nullptr) return TCL_ERROR;
  Tcl_Obj* words[N + 1] = {};
  int n = 0;
  for (const char* text : texts) words[n++] = Tcl_NewStringObj(text, -1);
  if (extra != nullptr) words[n++] = extra;
  return WithWordsHeld(n, words, [&] { return builtin.proc(builtin.data, interp, n, words); });
}

// Calls each with every element of the interpreter's result, read as a list
// (nothing when it is not one); the result is reset first.
template <typename Each>
void ForEachResultElement(Tcl_Interp* interp, Each each) {
  Tcl_Obj* list = Tcl_GetObjResult(interp);
  Tcl_IncrRefCount(list);
  Tcl_ResetResult(interp);
  int length = 0;
  Tcl_Obj** items = nullptr;
  if (Tcl_ListObjGetElements(nullptr, list, &length, &items) == TCL_OK) {
    for (int i = 0; i < length; ++i) each(items[i]);
  }
  Tcl_DecrRefCount(list);
}

// Calls Tk's built-in in the interpreter with its main window as the data;
// TCL_ERROR when the interpreter has no main window (Tk was never loaded in
// it, or the library destroyed ".").
template <size_t N>
int CallTk(const Builtin& builtin, Tcl_Interp* interp, const char* const (&texts)[N]) {
  Tk_Window mainWindow = Tk_MainWindow(interp);
  if (mainWindow == nullptr) {
    Tcl_ResetResult(interp);
    return TCL_ERROR;
  }
  return Call(Builtin{builtin.proc, mainWindow}, interp, texts);
}

// Withdraws the window and every toplevel below it, mapped or not yet
// mapped (a toplevel made without update is mapped when the box's event
// loop runs the idle callbacks).
void WithdrawToplevels(Tcl_Interp* interp, const char* path) {
  Tk_Window window = Tk_NameToWindow(interp, path, Tk_MainWindow(interp));
  if (window == nullptr) {
    Tcl_ResetResult(interp);
    return;
  }
  if (Tk_IsTopLevel(window)) CallTk(application.wm, interp, {"wm", "withdraw", path});
  if (CallTk(application.winfo, interp, {"winfo", "children", path}) == TCL_OK) {
    ForEachResultElement(interp,
                         [&](Tcl_Obj* child) { WithdrawToplevels(interp, Tcl_GetString(child)); });
  }
}

// Releases the grab (local or global) that a window of the interpreter
// holds: the box shares the display with it and would get no input.
void ReleaseGrabs(Tcl_Interp* interp) {
  if (CallTk(application.grab, interp, {"grab", "current"}) != TCL_OK) return;
  // CallTk succeeded, so the interpreter has a main window to resolve names in.
  Tk_Window mainWindow = Tk_MainWindow(interp);
  ForEachResultElement(interp, [&](Tcl_Obj* name) {
    if (Tk_Window window = Tk_NameToWindow(interp, Tcl_GetString(name), mainWindow)) {
      Tk_Ungrab(window);
    }
  });
  Tcl_ResetResult(interp);
}

// Silences the interpreter, then its children.
void Silence(Tcl_Interp* interp) {
  Tcl_LimitSetCommands(interp, 0);
  Tcl_LimitTypeSet(interp, TCL_LIMIT_COMMANDS);

  ReleaseGrabs(interp);
  if (!application.startupComplete && Tk_MainWindow(interp) != nullptr) {
    WithdrawToplevels(interp, ".");
  }
  Tcl_ResetResult(interp);

  if (Call(application.after, interp, {"after", "info"}) == TCL_OK) {
    auto cancel = [&](Tcl_Obj* id) { Call(application.after, interp, {"after", "cancel"}, id); };
    ForEachResultElement(interp, cancel);
  }
  if (Tcl_GetChannelNames(interp) == TCL_OK) {
    ForEachResultElement(interp, [&](Tcl_Obj* channel) {
      const char* name = Tcl_GetString(channel);
      Call(application.fileevent, interp, {"fileevent", name, "readable", ""});
      Call(application.fileevent, interp, {"fileevent", name, "writable", ""});
    });
  }
  if (Call(application.interpCommand, interp, {"interp", "slaves"}) == TCL_OK) {
    ForEachResultElement(interp, [&](Tcl_Obj* name) {
      if (Tcl_Interp* child = Tcl_GetSlave(interp, Tcl_GetString(name))) Silence(child);
    });
  }
}

}  // namespace

void NoteApplicationInterp(Tcl_Interp* interp) {
  application.interp = interp;
  application.after = Lookup(interp, "after");
  application.fileevent = Lookup(interp, "fileevent");
  application.interpCommand = Lookup(interp, "interp");
}

void NoteTkCommands(Tcl_Interp* interp) {
  application.grab = Lookup(interp, "grab");
  application.winfo = Lookup(interp, "winfo");
  application.wm = Lookup(interp, "wm");
}

void NoteStartupComplete() { application.startupComplete = true; }

// Tcl's standard error channel goes first, so nothing the interpreters are
// refused can be reported after the panic's own text.
void SilenceApplication() {
  Tcl_SetStdChannel(nullptr, TCL_STDERR);
  Tcl_Interp* interp = application.interp;
  if (interp == nullptr) return;
  application.interp = nullptr;
  Silence(interp);
}
