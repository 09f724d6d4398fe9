// Entry point of glimor.
#include <cstring>

#include <tcl.h>
#include <tk.h>

#include "shell/box/error_box_exec.h"
#include "shell/box/error_stream.h"
#include "shell/box/launch_state.h"
#include "shell/box/standard_input.h"
#include "shell/crash/crash_handler.h"
#include "shell/crash/crash_report.h"
#include "shell/crash/error_capture.h"
#include "shell/startup/app_init.h"
#include "shell/startup/executable_path.h"
#include "shell/startup/panic_handler.h"

// The real command line is ignored: the toolkit is handed the one word
// "velor", so argv0 is "velor" and argv is empty in the interpreter. The
// toolkit's main routine ends the process itself; its return is a panic.
// What the error box will need is saved before any script can run, and
// the crash handler, which needs it, installed right after.
int main(int argc, char** argv, char** environment) {
  RunErrorBoxIfAsked(argc, argv);
  SaveLaunchState();
  DetachStandardInput();
  RegisterExecutablePath(argv[0]);
  SaveErrorStream();
  if (CrashHandlingWanted()) CaptureStandardError();
  PrepareErrorBoxExec(environment);
  PrepareCrashReport();
  InstallCrashHandler();

  char* name = new char[sizeof "velor"];
  std::memcpy(name, "velor", sizeof "velor");
  char* vector[] = {name, nullptr};
  Tk_MainEx(1, vector, AppInit, Tcl_CreateInterp());

  PanicHandler("Tk_Main returned!");
  return 0;
}
