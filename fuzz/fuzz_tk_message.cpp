// Fuzz target: TkMessage hands any message to the dialog procedure as one
// word, exactly (or, when too long, a beginning of it), and nothing in it is
// evaluated.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include <tcl.h>

#include "fuzz/trap_interp.h"
#include "misc/misc.h"

namespace {

Tcl_Interp* Interp() {
  return TrapInterp(R"tcl(
      foreach name {ZEL_InfoDialog ZEL_NonFatalError ZEL_FatalError} {
          proc $name {message title code} {set ::received $message; return 0}
      }
      proc boom {args} {set ::ran 1})tcl");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > 6000) return 0;
  Tcl_Interp* interp = Interp();
  zelInterp = interp;
  zelInterpNoTk = 0;
  std::string message(reinterpret_cast<const char*>(data) + 1, size - 1);
  message.resize(std::strlen(message.c_str()));
  Tcl_SetVar(interp, "received", "<none>", TCL_GLOBAL_ONLY);
  TkMessage(data[0] % 3, message.c_str(), 0);
  const char* received = Tcl_GetVar(interp, "received", TCL_GLOBAL_ONLY);
  if (received == nullptr) std::abort();
  std::string got = received;
  if (got.size() > message.size() || message.compare(0, got.size(), got) != 0) std::abort();
  if (got.size() < message.size() && message.size() < 2000) std::abort();  // cut although it fit
  if (Tcl_GetVar(interp, "ran", TCL_GLOBAL_ONLY) != nullptr) std::abort();
  return 0;
}
