// Stopping the application's scripts once a panic has begun: only the error
// box may run from then on.
#include <initializer_list>

#include <tcl.h>

#include "misc/internal/evaluation.h"
#include "shell/shell.h"

using velor::misc::internal::WithWordsHeld;

namespace {

// A built-in command's implementation, noted before any script of the
// library ran, so that the panic route calls it directly and never a
// replacement the library defined under its name.
struct Builtin {
  Tcl_ObjCmdProc* proc = nullptr;
  ClientData data = nullptr;
};

struct ApplicationState {
  Tcl_Interp* interp = nullptr;  // the interpreter start-up runs in
  bool startupComplete = false;
  Builtin after, fileevent, interpCommand, wm;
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

// Calls the built-in with the words (texts, then the object extra when
// given); returns its status, TCL_ERROR when the built-in was never found.
// The result stays in the interpreter.
int Call(const Builtin& builtin, Tcl_Interp* interp, std::initializer_list<const char*> texts,
         Tcl_Obj* extra = nullptr) {
  if (builtin.proc == nullptr) return TCL_ERROR;
  Tcl_Obj* words[4] = {};
  int n = 0;
  for (const char* text : texts) {
    if (n < 4) words[n++] = Tcl_NewStringObj(text, -1);
  }
  if (extra != nullptr && n < 4) words[n++] = extra;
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

// Refuses every further evaluation in the interpreter and its children, then
// cancels their timers and idle callbacks and drops their channel handlers.
// The refusal comes first, so that whatever dropping a handler touches (the
// watch method of a channel made in Tcl) cannot run either.
void Silence(Tcl_Interp* interp) {
  Tcl_LimitSetCommands(interp, 0);
  Tcl_LimitTypeSet(interp, TCL_LIMIT_COMMANDS);

  if (Call(application.after, interp, {"after", "info"}) == TCL_OK) {
    ForEachResultElement(interp, [&](Tcl_Obj* id) {
      Call(application.after, interp, {"after", "cancel"}, id);
    });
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

void NoteWindowManager(Tcl_Interp* interp) { application.wm = Lookup(interp, "wm"); }

void NoteStartupComplete() { application.startupComplete = true; }

// A failed start must show the error box alone, so the main window that
// Tk_Init made (and that the box's event loop would otherwise map) is
// withdrawn. Tcl's standard error channel is removed, so nothing the
// interpreters are refused can be reported after the panic's own text.
void SilenceApplication() {
  Tcl_SetStdChannel(nullptr, TCL_STDERR);
  Tcl_Interp* interp = application.interp;
  if (interp == nullptr) return;
  application.interp = nullptr;
  if (!application.startupComplete) {
    Call(application.wm, interp, {"wm", "withdraw", "."});
  }
  Silence(interp);
}
