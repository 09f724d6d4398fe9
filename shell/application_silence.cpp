// Stopping the application's scripts once a panic has begun: only the error
// box may run from then on.
#include <initializer_list>

#include <tcl.h>

#include "misc/internal/evaluation.h"
#include "shell/shell.h"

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

// Calls the built-in with the words; returns its status (TCL_ERROR when it
// was never found). The result stays in the interpreter.
int Call(const Builtin& builtin, Tcl_Interp* interp, int count, const char* const* texts,
         Tcl_Obj* last = nullptr) {
  if (builtin.proc == nullptr) return TCL_ERROR;
  Tcl_Obj* words[4];
  int n = 0;
  for (; n < count && n < 4; ++n) words[n] = Tcl_NewStringObj(texts[n], -1);
  if (last != nullptr && n < 4) words[n++] = last;
  return WithWordsHeld(n, words, [&] { return builtin.proc(builtin.data, interp, n, words); });
}

// Returns a new reference to the interpreter's result as a list, or null.
Tcl_Obj* TakeResultList(Tcl_Interp* interp) {
  Tcl_Obj* result = Tcl_GetObjResult(interp);
  Tcl_IncrRefCount(result);
  Tcl_ResetResult(interp);
  int count = 0;
  if (Tcl_ListObjLength(nullptr, result, &count) != TCL_OK) {
    Tcl_DecrRefCount(result);
    return nullptr;
  }
  return result;
}

// Calls the built-in once for every element of the list, the element last.
void ForEach(Tcl_Obj* list, const Builtin& builtin, Tcl_Interp* interp, int count,
             const char* const* texts) {
  if (list == nullptr) return;
  int length = 0;
  Tcl_Obj** items = nullptr;
  Tcl_ListObjGetElements(nullptr, list, &length, &items);
  for (int i = 0; i < length; ++i) Call(builtin, interp, count, texts, items[i]);
  Tcl_DecrRefCount(list);
}

// Refuses every further evaluation in the interpreter and its children, then
// cancels their timers and idle callbacks and drops their channel handlers.
// The refusal comes first, so that whatever dropping a handler touches (the
// watch method of a channel made in Tcl) cannot run either.
void Silence(Tcl_Interp* interp) {
  Tcl_LimitSetCommands(interp, 0);
  Tcl_LimitTypeSet(interp, TCL_LIMIT_COMMANDS);

  static const char* const afterInfo[] = {"after", "info"};
  static const char* const afterCancel[] = {"after", "cancel"};
  if (Call(application.after, interp, 2, afterInfo) == TCL_OK) {
    ForEach(TakeResultList(interp), application.after, interp, 2, afterCancel);
  }
  static const char* const readable[] = {"fileevent", "", "readable", ""};
  static const char* const writable[] = {"fileevent", "", "writable", ""};
  if (Tcl_GetChannelNames(interp) == TCL_OK) {
    Tcl_Obj* channels = TakeResultList(interp);
    int length = 0;
    Tcl_Obj** names = nullptr;
    if (channels != nullptr) Tcl_ListObjGetElements(nullptr, channels, &length, &names);
    for (int i = 0; i < length; ++i) {
      for (const char* const* words : {readable, writable}) {
        const char* texts[] = {words[0], Tcl_GetString(names[i]), words[2], words[3]};
        Call(application.fileevent, interp, 4, texts);
      }
    }
    if (channels != nullptr) Tcl_DecrRefCount(channels);
  }

  static const char* const children[] = {"interp", "slaves"};
  if (Call(application.interpCommand, interp, 2, children) != TCL_OK) return;
  Tcl_Obj* names = TakeResultList(interp);
  if (names == nullptr) return;
  int length = 0;
  Tcl_Obj** items = nullptr;
  Tcl_ListObjGetElements(nullptr, names, &length, &items);
  for (int i = 0; i < length; ++i) {
    if (Tcl_Interp* child = Tcl_GetSlave(interp, Tcl_GetString(items[i]))) Silence(child);
  }
  Tcl_DecrRefCount(names);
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
    static const char* const withdraw[] = {"wm", "withdraw", "."};
    Call(application.wm, interp, 3, withdraw);
  }
  Silence(interp);
}
