// The guarded load command: extensions built with another version of the
// support library, or with a private copy of it, are refused before any of
// their code runs.
#include "shell/extension_guard.h"

#include <cstdio>
#include <cstring>
#include <string>

#include <tcl.h>

#include "misc/version.h"
#include "shell/extension_file.h"

namespace {

// The interpreter's own load command, which the guarded one hands over to.
Tcl_ObjCmdProc* builtinLoad = nullptr;
ClientData builtinLoadData = nullptr;

// The dynamic symbol name of the library's version function in this
// glimor's version: what an extension's interposable copy refers to.
std::string VersionSymbol() {
  const char abi[] = VELOR_MISC_ABI_NAME;
  return "_ZN5velor4misc" + std::to_string(std::strlen(abi)) + abi + "14LibraryVersionEv";
}

// Sets the refusal as the interpreter's result and error code.
int Refuse(Tcl_Interp* interp, const char* file, const std::string& reason, const char* code,
           const char* detail) {
  Tcl_Obj* message = Tcl_NewStringObj("couldn't load file \"", -1);
  Tcl_AppendStringsToObj(message, file, "\": ", reason.c_str(), static_cast<char*>(nullptr));
  Tcl_SetObjResult(interp, message);
  Tcl_SetErrorCode(interp, "VELOR", "LOAD", code, detail, static_cast<char*>(nullptr));
  return TCL_ERROR;
}

// Checks the module named by the load command's file word; returns TCL_OK
// when it may be loaded.
int CheckModule(Tcl_Interp* interp, Tcl_Obj* fileWord) {
  if (Tcl_GetCharLength(fileWord) == 0) return TCL_OK;  // a static package
  Tcl_Obj* normalized = Tcl_FSGetNormalizedPath(interp, fileWord);
  const char* native =
      normalized != nullptr ? static_cast<const char*>(Tcl_FSGetNativePath(normalized)) : nullptr;
  ExtensionFile module;
  if (native == nullptr || !ReadExtensionFile(native, VersionSymbol(), &module) ||
      !module.carriesLibrary) {
    return TCL_OK;  // not an extension of the SDK: the interpreter's load decides
  }
  const char* file = Tcl_GetString(fileWord);
  const char* host = velor::misc::LibraryVersion();
  if (!ExtensionVersionAccepted(module.version.c_str(), host)) {
    return Refuse(interp, file,
                  "it was built with version " + module.version +
                      " of the Velor support library, and this glimor carries version " + host +
                      "; rebuild it with the support library " + host,
                  "VERSION", module.version.c_str());
  }
  if (!module.bindsToHost) {
    return Refuse(interp, file,
                  "its copy of the Velor support library is private (linked with -Bsymbolic, "
                  "--exclude-libs or a version script that hides the library's symbols), so it "
                  "would not share glimor's interpreter, message log and reports; link it "
                  "without those options",
                  "PRIVATE", module.version.c_str());
  }
  return TCL_OK;
}

// load ?-global? ?-lazy? ?--? fileName ?prefix? ?interp?: the first word
// that is not an option (or the one after --) names the file.
int GuardedLoad(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
  int i = 1;
  while (i < objc) {
    const char* word = Tcl_GetString(objv[i]);
    if (word[0] != '-') break;
    ++i;
    if (std::strcmp(word, "--") == 0) break;
  }
  if (i < objc && CheckModule(interp, objv[i]) != TCL_OK) return TCL_ERROR;
  return builtinLoad(builtinLoadData, interp, objc, objv);
}

// Splits "major.minor.patch"; returns false for any other text.
bool ParseVersion(const char* text, int parts[3]) {
  char rest = '\0';
  return std::sscanf(text, "%d.%d.%d%c", &parts[0], &parts[1], &parts[2], &rest) == 3;
}

}  // namespace

bool ExtensionVersionAccepted(const char* extension, const char* host) {
  int mine[3], theirs[3];
  if (!ParseVersion(extension, mine) || !ParseVersion(host, theirs)) return false;
  if (theirs[0] == 0) return mine[0] == 0 && mine[1] == theirs[1] && mine[2] == theirs[2];
  return mine[0] == theirs[0] && mine[1] <= theirs[1];
}

// The load command keeps its token (and so its place in namespaces and
// traces); only its procedure is wrapped.
void GuardExtensionLoading(Tcl_Interp* interp) {
  Tcl_CmdInfo info;
  if (!Tcl_GetCommandInfo(interp, "load", &info) || info.objProc == GuardedLoad) return;
  builtinLoad = info.objProc;
  builtinLoadData = info.objClientData;
  info.objProc = GuardedLoad;
  info.objClientData = nullptr;
  Tcl_SetCommandInfo(interp, "load", &info);
}
