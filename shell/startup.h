// Start-up of glimor: the process is prepared, then Tcl, Tk, the Velor
// framework and the user interface are brought up inside the toolkit's main
// routine; every failure ends in the panic route.
#pragma once

#include <tcl.h>

// Puts the null device (or an empty pipe where /dev/null is not that
// device) in place of standard input, so nothing typed or piped into the
// program, nor a file lying at /dev/null, is read or run as a command.
void DetachStandardInput();

// Tells the interpreter library where the running program's file is, taken
// from the process itself rather than from a search for argv0.
void RegisterExecutablePath(const char* commandWord);

// Runs the start-up inside the toolkit's main routine: Tcl, Tk, the
// framework and the user interface; returns TCL_OK or panics.
int AppInit(Tcl_Interp* interp);

// Sets the framework's variables, records the interpreter as zelInterp, fills
// zelInterpVersion and evaluates the bootstrap texts; returns TCL_OK, or
// TCL_ERROR with the failing text's message as the interpreter's result.
int FrameworkInit(Tcl_Interp* interp);
