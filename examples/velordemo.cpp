// velordemo: a Tcl extension of the Velor framework. Loaded into glimor, its
// reports appear in the script library's dialogs; loaded into tclsh, they
// go to the message log and standard error.
//
//   velordemo::warn <message>       non-fatal report; returns the dialog's result
//   velordemo::info <message>       informational report; the same
//   velordemo::fatal <code> <message>   fatal report: ends the program
//   velordemo::greeting <name>      "Hello, <name>!" built in a ZelAlloc block
//
// The module uses Tcl's stubs: Velordemo_Init calls Tcl_InitStubs before
// anything else. `unload` calls Velordemo_Unload, which removes the
// commands, so the module can be unloaded and loaded again. A safe
// interpreter (the Safe Base's `package require`) loads it through
// Velordemo_SafeInit, which makes only velordemo::greeting: a script of a
// safe interpreter may not end the program or raise dialogs.
#include <cstdio>
#include <cstring>

#include <tcl.h>

#include "misc/misc.h"

namespace {

int WrongArgs(Tcl_Interp* interp, Tcl_Obj* const objv[], const char* usage) {
  Tcl_WrongNumArgs(interp, 1, objv, usage);
  return TCL_ERROR;
}

// The message is passed as the argument of "%s", never as the format.
int Warn(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
  if (objc != 2) return WrongArgs(interp, objv, "message");
  int result = ReportWarning("%s", Tcl_GetString(objv[1]));
  Tcl_SetObjResult(interp, Tcl_NewIntObj(result));
  return TCL_OK;
}

int Info(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
  if (objc != 2) return WrongArgs(interp, objv, "message");
  int result = ReportInfo("%s", Tcl_GetString(objv[1]));
  Tcl_SetObjResult(interp, Tcl_NewIntObj(result));
  return TCL_OK;
}

int Fatal(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
  int code = 0;
  if (objc != 3) return WrongArgs(interp, objv, "code message");
  if (Tcl_GetIntFromObj(interp, objv[1], &code) != TCL_OK) return TCL_ERROR;
  ReportFatal(code, "%s", Tcl_GetString(objv[2]));
}

// A block from ZelAlloc goes back through ZelFree: the interpreter releases
// the result with this procedure rather than with its own allocator.
void FreeZelBlock(char* block) { ZelFree(block); }

int Greeting(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
  if (objc != 2) return WrongArgs(interp, objv, "name");
  int length = 0;
  const char* name = Tcl_GetStringFromObj(objv[1], &length);
  unsigned int size = static_cast<unsigned int>(length) + sizeof "Hello, !";
  char* text = static_cast<char*>(ZelAlloc(size));
  if (text == nullptr) ReportFatal(1, "%s", "velordemo::greeting: no memory");
  std::snprintf(text, size, "Hello, %s!", name);
  Tcl_SetResult(interp, text, FreeZelBlock);
  return TCL_OK;
}

// The commands, by name and procedure, for Init and Unload.
struct Command {
  const char* name;
  Tcl_ObjCmdProc* procedure;
};
const Command kCommands[] = {{"velordemo::warn", Warn},
                             {"velordemo::info", Info},
                             {"velordemo::fatal", Fatal},
                             {"velordemo::greeting", Greeting}};

}  // namespace

// PACKAGE_NAME and PACKAGE_VERSION come from velor_add_extension.
VELOR_EXTENSION_EXPORT int Velordemo_Init(Tcl_Interp* interp) {
  if (Tcl_InitStubs(interp, "8.6", 0) == nullptr) return TCL_ERROR;
  for (const Command& command : kCommands) {
    Tcl_CreateObjCommand(interp, command.name, command.procedure, nullptr, nullptr);
  }
  return Tcl_PkgProvide(interp, PACKAGE_NAME, PACKAGE_VERSION);
}

VELOR_EXTENSION_EXPORT int Velordemo_SafeInit(Tcl_Interp* interp) {
  if (Tcl_InitStubs(interp, "8.6", 0) == nullptr) return TCL_ERROR;
  Tcl_CreateObjCommand(interp, "velordemo::greeting", Greeting, nullptr, nullptr);
  return Tcl_PkgProvide(interp, PACKAGE_NAME, PACKAGE_VERSION);
}

// Called by `unload` for each interpreter the module leaves (and once more
// before the module itself is released): the commands go, so that none
// refers to code no longer mapped. Deleting a command that is not there
// does nothing, so the safe interpreter's unload is the same.
VELOR_EXTENSION_EXPORT int Velordemo_Unload(Tcl_Interp* interp, int /*flags*/) {
  for (const Command& command : kCommands) Tcl_DeleteCommand(interp, command.name);
  return TCL_OK;
}

VELOR_EXTENSION_EXPORT int Velordemo_SafeUnload(Tcl_Interp* interp, int flags) {
  return Velordemo_Unload(interp, flags);
}
