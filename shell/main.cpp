// Entry point of glimor.
#include <cstring>

#include <tcl.h>
#include <tk.h>

#include "shell/box_image.h"
#include "shell/crash_handler.h"
#include "shell/error_stream.h"
#include "shell/launch_state.h"
#include "shell/panic_route.h"
#include "shell/startup.h"

// The real command line is ignored: the toolkit is handed the one word
// "velor", so argv0 is "velor" and argv is empty in the interpreter. The
// toolkit's main routine ends the process itself; its return is a panic.
// What the error box will need is saved before any script can run, and
// the crash handler, which needs it, installed right after.
int main(int argc, char** argv, char** environment) {
  RunBoxImageIfAsked(argc, argv);
  SaveLaunchState();
  DetachStandardInput();
  RegisterExecutablePath(argv[0]);
  SaveErrorStream();
  PrepareBoxImage(environment);
  InstallCrashHandler();

  char* name = new char[sizeof "velor"];
  std::memcpy(name, "velor", sizeof "velor");
  char* vector[] = {name, nullptr};
  Tk_MainEx(1, vector, AppInit, Tcl_CreateInterp());

  PanicHandler("Tk_Main returned!");
  return 0;
}
