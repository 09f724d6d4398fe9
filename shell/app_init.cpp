// Start-up inside the toolkit's main routine: Tcl, Tk, framework, interface.
#include <cstring>

#include <tk.h>

#include "misc/internal/tcl_init_error.h"
#include "shell/shell.h"

using velor::misc::internal::kTclInitErrorFormat;

namespace {

const char kCompatError[] =
    "Tcl/Tk initialization error:\n\nUnable to patch installation bug in Tk "
    "4.2\n\nPatch script returned error:%s";
const char kTkInitError[] =
    "Tk initialization error:\n\n%s\n\nAs a workaround, set the environment "
    "variable\nTK_LIBRARY to the name of a directory\ncontaining an "
    "error-free tk.tcl.\n\nFor more information see the INSTALL file.";
const char kFrameworkError[] = "Velor init error:\n\n%s";
const char kInterfaceError[] = "Unable to create user interface:\n\n%s";

char startCommand[1024];

}  // namespace

// Installs PanicHandler, then initialises Tcl, the Tk 4.2 patch, Tk, the
// static Tk package (with Tk's safe initialisation, so that safe child
// interpreters get Tk as under wish) and the framework, and evaluates
// _ZEL_StartGui from the start command buffer. Each failure panics with the interpreter's result
// text as the one argument of a fixed format. Tcl_Init, Tk_Init and
// FrameworkInit fail only on TCL_ERROR; the other two on any status but OK.
int AppInit(Tcl_Interp* interp) {
  NoteApplicationInterp(interp);
  Tcl_SetPanicProc(PanicHandler);
  if (Tcl_Init(interp) == TCL_ERROR) {
    Tcl_Panic(kTclInitErrorFormat, Tcl_GetStringResult(interp));
  }
  if (Tcl_Eval(interp, Tk42CompatScript) != TCL_OK) {
    Tcl_Panic(kCompatError, Tcl_GetStringResult(interp));
  }
  if (Tk_Init(interp) == TCL_ERROR) {
    Tcl_Panic(kTkInitError, Tcl_GetStringResult(interp));
  }
  NoteTkCommands(interp);
  Tcl_StaticPackage(interp, "Tk", Tk_Init, Tk_SafeInit);
  if (FrameworkInit(interp) == TCL_ERROR) {
    Tcl_Panic(kFrameworkError, Tcl_GetStringResult(interp));
  }
  std::strncpy(startCommand, "_ZEL_StartGui", sizeof startCommand);
  if (Tcl_GlobalEval(interp, startCommand) != TCL_OK) {
    Tcl_Panic(kInterfaceError, Tcl_GetStringResult(interp));
  }
  NoteStartupComplete();
  return TCL_OK;
}
