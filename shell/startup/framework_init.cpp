// Preparation of the Tk interpreter for the Velor framework.
#include "shell/startup/framework_init.h"

#include "misc/shared_interp.h"
#include "shell/startup/bootstrap_scripts.h"
#include "shell/startup/parse_interp_version.h"

namespace {

// The script library's debug level, DEBUGLVL: no debugging output.
constexpr char kDebugLevel[] = "0";

}  // namespace

// Sets the framework's global variables, stores interp in zelInterp (leaving
// zelInterpNoTk alone), fills zelInterpVersion and evaluates the four
// bootstrap texts in order, stopping at the first that fails.
int FrameworkInit(Tcl_Interp* interp) {
  Tcl_SetVar(interp, "DEBUGLVL", kDebugLevel, TCL_GLOBAL_ONLY);
  Tcl_SetVar2(interp, "velor", "shell", "zelsh.exe", TCL_GLOBAL_ONLY);
  Tcl_SetVar2(interp, "velor", "shellStaticSearchPath", "/usr/local/velor/bin C:/VELOR/velor/bin",
              TCL_GLOBAL_ONLY);
  Tcl_SetVar(interp, "zelTclBuildVersion", "8.0p2", TCL_GLOBAL_ONLY);
  Tcl_SetVar2(interp, "_zel_g", "patchLevel", "0.0b0", TCL_GLOBAL_ONLY);
  Tcl_SetVar2(interp, "_zel_g", "version", "0.0", TCL_GLOBAL_ONLY);

  zelInterp = interp;
  ParseInterpVersion(interp, &zelInterpVersion);

  char* const texts[] = {IdentityScript, PathProceduresScript, CandidateListScript,
                         LibraryLoaderScript};
  for (char* text : texts) {
    if (Tcl_Eval(interp, text) != TCL_OK) return TCL_ERROR;
  }
  return TCL_OK;
}
