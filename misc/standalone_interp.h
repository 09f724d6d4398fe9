// A shared interpreter without Tk, for programs that never start the toolkit.
#pragma once

/// @file
/// A shared interpreter without Tk, for programs that never start the
/// toolkit.

#include "misc/version.h"

VELOR_MISC_NAMESPACE_BEGIN

/// Makes zelInterp a new interpreter without Tk (zelInterpNoTk 1) unless
/// one is set, telling Tcl where the program is from argv0 (the program's
/// argv[0], only read). Its auto_path gets glimor0.0 under the library and
/// lib directories of the program's parent directory (not velor0.0, the
/// name of glimor's script library). Fills zelInterpVersion from the
/// interpreter while that holds zeros, and registers DeleteSharedInterp to
/// run at exit. A Tcl library that cannot be initialised is a Tcl panic
/// ("Tcl initialization error: ..."), which ends the program. Main thread
/// only.
void CreateStandaloneInterp(char* argv0);

/// Deletes zelInterp, if set, and clears it and zelInterpNoTk. Main thread
/// only.
void DeleteSharedInterp();

VELOR_MISC_NAMESPACE_END
