// Where the running program's file is, for `info nameofexecutable`.
#include "shell/startup/executable_path.h"

#include <limits.h>
#include <unistd.h>

#include <tcl.h>

// Hands Tcl_FindExecutable the real path of the running binary, read from
// /proc/self/exe, so that the library search never depends on a PATH search
// for the fixed argv0 "velor" nor on the working directory. Without /proc it
// falls back to the word the program was started with.
void RegisterExecutablePath(const char* commandWord) {
  char path[PATH_MAX];
  ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
  if (length > 0) {
    path[length] = '\0';
    Tcl_FindExecutable(path);
  } else {
    Tcl_FindExecutable(commandWord);
  }
}
