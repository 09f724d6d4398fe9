// Fuzz target: ToNativeFilename on any name either converts it or leaves it
// unchanged; no command in it runs and no variable in it is read.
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
      foreach name {boom exec open exit} {
          catch {rename $name {}}
          proc $name {args} {set ::ran 1}
      })tcl");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 5000) return 0;
  Tcl_Interp* interp = Interp();
  zelInterp = interp;
  std::string name(reinterpret_cast<const char*>(data), size);
  name.resize(std::strlen(name.c_str()));
  String converted(name.c_str());
  ToNativeFilename(converted);
  if (Tcl_GetVar(interp, "ran", TCL_GLOBAL_ONLY) != nullptr) std::abort();
  if (name.size() > 4064 && name != converted.Text()) std::abort();
  return 0;
}
