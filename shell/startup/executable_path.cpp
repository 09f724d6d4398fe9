// Where the running program's file is, for `info nameofexecutable`.
#include "shell/startup/executable_path.h"

#include <tcl.h>

#include "shell/box/launch_state.h"

// Hands Tcl_FindExecutable the real path of the running binary (read from
// /proc, see ProgramPath: glimor's own file even when the loader or a tool
// started it), so that the library search never depends on a PATH search
// for the fixed argv0 "velor" nor on the working directory. Without /proc it
// falls back to the word the program was started with.
void RegisterExecutablePath(const char* commandWord) {
  const char* path = ProgramPath();
  Tcl_FindExecutable(path != nullptr ? path : commandWord);
}
