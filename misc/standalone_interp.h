// A shared interpreter without Tk, for programs that never start the toolkit.
#pragma once

#include "misc/version.h"

VELOR_MISC_NAMESPACE_BEGIN

// Makes zelInterp a new interpreter without Tk (zelInterpNoTk 1) unless one
// is set, with glimor0.0 under the program's library and lib directories on
// its auto_path, fills zelInterpVersion from it while that holds zeros, and
// registers DeleteSharedInterp to run at exit.
void CreateStandaloneInterp(char* argv0);

// Deletes zelInterp, if set, and clears it and zelInterpNoTk.
void DeleteSharedInterp();

VELOR_MISC_NAMESPACE_END
