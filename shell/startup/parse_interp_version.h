// Filling the interpreter version record from the running interpreter.
#pragma once

#include <tcl.h>

#include "misc/interp_version.h"

// Fills the record from the interpreter's patch level; leaves the marked-up
// patch level in the variable junk of the current context.
void ParseInterpVersion(Tcl_Interp* interp, velor::misc::InterpVersion* version);
