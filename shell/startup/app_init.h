// Start-up of glimor inside the toolkit's main routine: Tcl, Tk, the Velor
// framework and the user interface are brought up; every failure ends in the
// panic route.
#pragma once

#include <tcl.h>

// Runs the start-up inside the toolkit's main routine: Tcl, Tk, the
// framework and the user interface; returns TCL_OK or panics.
int AppInit(Tcl_Interp* interp);
