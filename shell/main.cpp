// Entry point of glimor.
#include <cstring>

#include <tk.h>

#include "shell/crash_handler.h"
#include "shell/shell.h"

// The real command line is ignored: the toolkit is handed the one word
// "velor", so argv0 is "velor" and argv is empty in the interpreter. The
// toolkit's main routine ends the process itself; its return is a panic.
int main(int, char** argv) {
  InstallCrashHandler();
  DetachStandardInput();
  RegisterExecutablePath(argv[0]);

  char* name = new char[sizeof "velor"];
  std::memcpy(name, "velor", sizeof "velor");
  char* vector[] = {name, nullptr};
  Tk_MainEx(1, vector, AppInit, Tcl_CreateInterp());

  Tcl_Panic("Tk_Main returned!");
  return 0;
}
