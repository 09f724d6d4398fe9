// The shared interpreter that messages and interpreter services act on.
#pragma once

#include <tcl.h>

// The shared interpreter: the one Tk runs in once the framework is
// initialised, or a standalone one without Tk; null until either exists.
extern Tcl_Interp* zelInterp;

// 1 while zelInterp is a standalone interpreter without Tk, else 0.
extern int zelInterpNoTk;
