// Start-up inside the toolkit's main routine: Tcl, Tk, framework, interface.
#include "shell/startup/app_init.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <tk.h>

#include "misc/host/tcl_init_error.h"
#include "shell/box/application_silence.h"
#include "shell/box/display_wait.h"
#include "shell/box/error_box_exec.h"
#include "shell/crash/crash_report.h"
#include "shell/extensions/unload_check.h"
#include "shell/startup/bootstrap_scripts.h"
#include "shell/startup/framework_init.h"
#include "shell/startup/panic_handler.h"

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

// Tk_Init with a bound on the wait for the display's answer; a server that
// never answers ends start-up with the text Tk gives for one it cannot reach.
int InitTk(Tcl_Interp* interp) {
  const char* display = std::getenv("DISPLAY");
  std::string reason =
      std::string("couldn't connect to display \"") + (display ? display : "") + "\"";
  std::vector<char> message(sizeof kTkInitError + reason.size());
  std::snprintf(message.data(), message.size(), kTkInitError, reason.c_str());
  BoundDisplayWait(message.data());
  int status = Tk_Init(interp);
  EndDisplayWait();
  return status;
}

}  // namespace

// Installs PanicHandler, then initialises Tcl, the Tk 4.2 patch, Tk, the
// static Tk package (with Tk's safe initialisation, so that safe child
// interpreters get Tk as under wish) and the framework, and evaluates
// _ZEL_StartGui from the start command buffer. Each failure calls
// PanicHandler itself (an extension may have replaced the panic procedure)
// with the interpreter's result text as the one argument of a fixed format.
// Tcl_Init, Tk_Init and FrameworkInit fail only on TCL_ERROR; the other two
// on any status but OK.
int AppInit(Tcl_Interp* interp) {
  NoteApplicationInterp(interp);
  Tcl_SetPanicProc(PanicHandler);
  if (Tcl_Init(interp) == TCL_ERROR) {
    PanicHandler(kTclInitErrorFormat, Tcl_GetStringResult(interp));
  }
  if (Tcl_Eval(interp, Tk42CompatScript) != TCL_OK) {
    PanicHandler(kCompatError, Tcl_GetStringResult(interp));
  }
  if (InitTk(interp) == TCL_ERROR) {
    PanicHandler(kTkInitError, Tcl_GetStringResult(interp));
  }
  NoteTkCommands(interp);
  Display* display = Tk_Display(Tk_MainWindow(interp));
  NoteBoxDisplay(DisplayString(display), ConnectionNumber(display));
  NoteCrashReportTk(Tcl_GetVar(interp, "tk_patchLevel", TCL_GLOBAL_ONLY));
  Tcl_StaticPackage(interp, "Tk", Tk_Init, Tk_SafeInit);
  if (FrameworkInit(interp) == TCL_ERROR) {
    PanicHandler(kFrameworkError, Tcl_GetStringResult(interp));
  }
  InstallUnloadCheck(interp);
  std::strncpy(startCommand, "_ZEL_StartGui", sizeof startCommand);
  if (Tcl_GlobalEval(interp, startCommand) != TCL_OK) {
    PanicHandler(kInterfaceError, Tcl_GetStringResult(interp));
  }
  NoteStartupComplete();
  return TCL_OK;
}
