// glimor's unload command: Tcl's, refusing to pass over a module that stays
// mapped after it.
#pragma once

#include <tcl.h>

// Replaces the interpreter's unload command with one that runs Tcl's and,
// when Tcl released the module's last load but the file is still mapped
// into the process (a process-unique symbol keeps it there, so a rebuilt
// file would run its old code when loaded again), fails with a message
// that says so and names -fno-gnu-unique, errorCode {VELOR UNLOAD MAPPED}.
// Main thread, at start-up.
void InstallUnloadCheck(Tcl_Interp* interp);
