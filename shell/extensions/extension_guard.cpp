// The load check: glimor's dlopen, which refuses modules built with another
// version of the support library, or with a private copy of it, before any
// of their code runs.
#include "shell/extensions/extension_guard.h"

#include <dlfcn.h>
#include <link.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <tcl.h>

#include "misc/host/version_rule.h"
#include "misc/version.h"
#include "shell/extensions/extension_file.h"

using velor::misc::internal::EqualVersionParts;

namespace {

// The C library's dlopen and dlerror, the next definitions after glimor's.
using DlopenProc = void* (*)(const char*, int);
using DlerrorProc = char* (*)();
DlopenProc RealDlopen() {
  static const DlopenProc proc = reinterpret_cast<DlopenProc>(dlsym(RTLD_NEXT, "dlopen"));
  return proc;
}
DlerrorProc RealDlerror() {
  static const DlerrorProc proc = reinterpret_cast<DlerrorProc>(dlsym(RTLD_NEXT, "dlerror"));
  return proc;
}

// The dynamic symbol name of the library's version function as the running
// program exports it: what an extension's interposable copy refers to.
const char* VersionSymbol() {
  static const char* const name = [] {
    Dl_info info;
    void* address = reinterpret_cast<void*>(&velor::misc::LibraryVersion);
    return dladdr(address, &info) != 0 && info.dli_sname != nullptr ? info.dli_sname : "";
  }();
  return name;
}

// Splits "major.minor.patch"; returns false for any other text.
bool ParseVersion(const char* text, int parts[3]) {
  char rest = '\0';
  return std::sscanf(text, "%d.%d.%d%c", &parts[0], &parts[1], &parts[2], &rest) == 3;
}

// The refusal this thread's last dlopen made, kept until dlerror reports it
// (errorPending) and until the Tcl command that caused it has its error code
// (codePending).
thread_local ModuleRefusal pending;
thread_local bool errorPending = false;
thread_local bool codePending = false;
thread_local Tcl_AsyncHandler codeHandler = nullptr;

// Runs when the command that made the refused dlopen returns (Tcl calls a
// marked handler then, with that command's interpreter): gives it the error
// code, provided its error is the refusal.
int SetRefusalCode(ClientData, Tcl_Interp* interp, int code) {
  if (!codePending || interp == nullptr) return code;
  codePending = false;
  const char* result = Tcl_GetStringResult(interp);
  size_t length = std::strlen(result), reason = pending.reason.size();
  if (code == TCL_ERROR && length >= reason &&
      std::strcmp(result + length - reason, pending.reason.c_str()) == 0) {
    Tcl_SetErrorCode(interp, "VELOR", "LOAD", pending.kind.c_str(), pending.version.c_str(),
                     static_cast<char*>(nullptr));
  }
  return code;
}

// Notes the refusal for dlerror and for the Tcl command in progress on
// this thread, if any.
void NoteRefusal(const ModuleRefusal& refusal) {
  pending = refusal;
  errorPending = true;
  codePending = true;
  if (codeHandler == nullptr) codeHandler = Tcl_AsyncCreate(SetRefusalCode, nullptr);
  Tcl_AsyncMark(codeHandler);
}

}  // namespace

bool ExtensionVersionAccepted(const char* extension, const char* host) {
  int theirs[3], mine[3];
  if (!ParseVersion(extension, theirs) || !ParseVersion(host, mine)) return false;
  const int equal = EqualVersionParts(mine[0]);
  for (int i = 0; i < equal; ++i) {
    if (theirs[i] != mine[i]) return false;
  }
  return equal == 3 || theirs[equal] <= mine[equal];
}

bool RefuseModule(const char* path, ModuleRefusal* refusal) {
  ExtensionFile module;
  if (!ReadExtensionFile(path, VersionSymbol(), &module) || !module.carriesLibrary) return false;
  const char* host = velor::misc::LibraryVersion();
  if (!ExtensionVersionAccepted(module.version.c_str(), host)) {
    *refusal = {"it was built with version " + module.version +
                    " of the Velor support library, and this glimor carries version " + host +
                    "; rebuild it with the support library " + host,
                "VERSION", module.version};
    return true;
  }
  if (!module.bindsToHost) {
    *refusal = {
        "its copy of the Velor support library is private (linked with -Bsymbolic, "
        "--exclude-libs or a version script that hides the library's symbols), so it "
        "would not share glimor's interpreter, message log and reports; link it "
        "without those options",
        "PRIVATE", module.version};
    return true;
  }
  return false;
}

// The search path is the loader's own for the program (dlinfo), which
// lists LD_LIBRARY_PATH, the run path and the system directories in the
// order the loader tries them.
bool LocateModule(const char* name, std::string* path) {
  if (std::strchr(name, '/') != nullptr) {
    *path = name;
    return true;
  }
  void* loaded = RealDlopen()(name, RTLD_LAZY | RTLD_NOLOAD);
  if (loaded != nullptr) {
    dlclose(loaded);
    return false;
  }
  void* program = RealDlopen()(nullptr, RTLD_LAZY);
  Dl_serinfo size;
  if (program == nullptr || dlinfo(program, RTLD_DI_SERINFOSIZE, &size) != 0) return false;
  std::vector<unsigned char> storage(size.dls_size);
  Dl_serinfo* search = reinterpret_cast<Dl_serinfo*>(storage.data());
  *search = size;
  bool found = false;
  if (dlinfo(program, RTLD_DI_SERINFO, search) == 0) {
    for (unsigned int i = 0; i < search->dls_cnt && !found; ++i) {
      std::string candidate = std::string(search->dls_serpath[i].dls_name) + "/" + name;
      ExtensionFile ignored;
      found = ReadExtensionFile(candidate.c_str(), "", &ignored);
      if (found) *path = candidate;
    }
  }
  dlclose(program);
  return found;
}

extern "C" {

void* dlopen(const char* file, int mode) noexcept {
  std::string path;
  ModuleRefusal refusal;
  if (file != nullptr && LocateModule(file, &path) && RefuseModule(path.c_str(), &refusal)) {
    NoteRefusal(refusal);
    return nullptr;
  }
  return RealDlopen()(file, mode);
}

// A refusal is the error reported, even when a later dlopen (Tcl tries the
// name once more as the loader's bare name) failed as well.
char* dlerror() noexcept {
  thread_local std::string reported;
  char* error = RealDlerror()();
  if (!errorPending) return error;
  errorPending = false;
  reported = pending.reason;
  return &reported[0];
}

}  // extern "C"
