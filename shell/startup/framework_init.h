// Preparation of the Tk interpreter for the Velor framework.
#pragma once

#include <tcl.h>

// Sets the framework's variables, records the interpreter as zelInterp, fills
// zelInterpVersion and evaluates the bootstrap texts; returns TCL_OK, or
// TCL_ERROR with the failing text's message as the interpreter's result.
int FrameworkInit(Tcl_Interp* interp);
