// The standalone shared interpreter, for programs without Tk.
#include "misc/standalone_interp.h"

#include <cstdlib>
#include <cstring>

#include <tcl.h>

#include "misc/host/tcl_init_error.h"
#include "misc/interp_version.h"
#include "misc/shared_interp.h"

VELOR_MISC_NAMESPACE_BEGIN
using namespace internal;  // the library's own internals

namespace {

// Writable, as the interpreter may write into a text it evaluates.
char addLibraryDirectory[] =
    "lappend auto_path [file join [file dirname [file dirname [file join [pwd] "
    "[info nameofexecutable]]]] library glimor0.0]";
char addLibDirectory[] =
    "lappend auto_path [file join [file dirname [file dirname [file join [pwd] "
    "[info nameofexecutable]]]] lib glimor0.0]";

// Fills zelInterpVersion from the interpreter library while it holds zeros,
// so that ZelAlloc hands out blocks the interpreter can release: a block
// from the runtime heap freed by the interpreter corrupts its allocator.
void RecordLibraryVersion() {
  if (CompareInterpVersion(&zelInterpVersion, 0, 0, 0, 0) != 0) return;
  int major = 0, minor = 0, serial = 0, kind = 0;
  Tcl_GetVersion(&major, &minor, &serial, &kind);
  zelInterpVersion = InterpVersion{major, minor, kind, serial};
}

}  // namespace

// Sets zelInterp and zelInterpNoTk before initialising the interpreter, so
// that reports made meanwhile take the log; a failed Tcl_Init panics with
// the start-up's Tcl message. Registers the exit handler once per creation.
void CreateStandaloneInterp(char* argv0) {
  if (zelInterp != nullptr) return;
  Tcl_FindExecutable(argv0);
  zelInterp = Tcl_CreateInterp();
  zelInterpNoTk = 1;
  RecordLibraryVersion();
  if (Tcl_Init(zelInterp) == TCL_ERROR) {
    Tcl_Panic(kTclInitErrorFormat, Tcl_GetStringResult(zelInterp));
  }
  Tcl_GlobalEval(zelInterp, addLibraryDirectory);
  Tcl_GlobalEval(zelInterp, addLibDirectory);
  std::atexit(DeleteSharedInterp);
}

void DeleteSharedInterp() {
  if (zelInterp == nullptr) return;
  Tcl_DeleteInterp(zelInterp);
  zelInterp = nullptr;
  zelInterpNoTk = 0;
}

VELOR_MISC_NAMESPACE_END
