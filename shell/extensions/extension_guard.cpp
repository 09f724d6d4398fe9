// The load check's part inside glimor: dlerror, which reports the audit
// module's refusals with their reasons and gives the Tcl command its error
// code.
#include "shell/extensions/extension_guard.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include <tcl.h>

#include "misc/version.h"
#include "shell/extensions/load_refusal.h"

namespace {

using DlerrorProc = char* (*)();

// The C library's dlerror, found once before any library of glimor's runs:
// looking a symbol up clears the C library's pending report, so never on
// a dlerror call.
DlerrorProc realDlerror = nullptr;
__attribute__((constructor)) void FindRealDlerror() {
  realDlerror = reinterpret_cast<DlerrorProc>(dlsym(RTLD_NEXT, "dlerror"));
}

// The refusal this thread's dlerror last reported, kept until the Tcl
// command that caused it has its error code.
struct PendingCode {
  std::string text;
  char kind = 'V';
  std::string version;
  bool pending = false;
};
thread_local PendingCode pending;
thread_local Tcl_AsyncHandler codeHandler = nullptr;

// Runs when the command that asked for the refused load returns (Tcl calls
// a marked handler then, with that command's interpreter): gives it the
// error code, provided its error is the refusal.
int SetRefusalCode(ClientData, Tcl_Interp* interp, int code) {
  if (!pending.pending || interp == nullptr) return code;
  pending.pending = false;
  const char* result = Tcl_GetStringResult(interp);
  size_t length = std::strlen(result), text = pending.text.size();
  if (code == TCL_ERROR && length >= text &&
      std::strcmp(result + length - text, pending.text.c_str()) == 0) {
    Tcl_SetErrorCode(interp, "VELOR", "LOAD", pending.kind == 'V' ? "VERSION" : "PRIVATE",
                     pending.version.c_str(), static_cast<char*>(nullptr));
  }
  return code;
}

// True when the loader's report is its failure to open the object the
// refusal was about: "<name>: cannot open shared object file: ..." (the
// name as it was asked for), or a report without a name when the check
// refused the name itself: the loader then gives "cannot open shared object
// file" or, from a flag it leaves unset on that path, "wrong ELF class".
bool ReportsRefusal(const char* report, const LoadRefusal& refusal) {
  static const char kCannotOpen[] = "cannot open shared object file";
  static const char kWrongClass[] = "wrong ELF class: ";
  if (std::strncmp(report, kCannotOpen, sizeof kCannotOpen - 1) == 0 ||
      std::strncmp(report, kWrongClass, sizeof kWrongClass - 1) == 0) {
    return true;
  }
  size_t name = std::strlen(refusal.requested);
  return std::strncmp(report, refusal.requested, name) == 0 &&
         std::strncmp(report + name, ": ", 2) == 0 &&
         std::strncmp(report + name + 2, kCannotOpen, sizeof kCannotOpen - 1) == 0;
}

}  // namespace

// Set by the audit module, which finds it by name (load_refusal.h).
extern "C" __attribute__((visibility("default"))) LoadRefusalQuery glimor_load_refusal_query;
LoadRefusalQuery glimor_load_refusal_query = nullptr;

std::string RefusalText(char kind, const char* path, const char* version, const char* neededBy,
                        const char* host) {
  std::string text = std::string(path) + ": ";
  if (kind == 'V') {
    text += std::string("it was built with version ") + version +
            " of the Velor support library, and this glimor carries version " + host +
            "; rebuild it with the support library " + host;
  } else {
    text +=
        "its copy of the Velor support library is private (linked with -Bsymbolic, "
        "--exclude-libs or a version script that hides the library's symbols), so it "
        "would not share glimor's interpreter, message log and reports; link it "
        "without those options";
  }
  if (neededBy[0] != '\0') text += std::string(" (needed by ") + neededBy + ")";
  return text;
}

extern "C" {

char* dlerror() noexcept {
  char* report = realDlerror != nullptr ? realDlerror() : nullptr;
  if (report == nullptr || glimor_load_refusal_query == nullptr) return report;
  LoadRefusal* refusal = glimor_load_refusal_query(static_cast<int>(gettid()), 0);
  if (refusal == nullptr || !ReportsRefusal(report, *refusal)) return report;
  glimor_load_refusal_query(static_cast<int>(gettid()), 1);
  pending.text = RefusalText(refusal->kind, refusal->path, refusal->version, refusal->neededBy,
                             velor::misc::LibraryVersion());
  pending.kind = refusal->kind;
  pending.version = refusal->version;
  pending.pending = true;
  if (codeHandler == nullptr) codeHandler = Tcl_AsyncCreate(SetRefusalCode, nullptr);
  Tcl_AsyncMark(codeHandler);
  return &pending.text[0];
}

}  // extern "C"
