// The shared interpreter that messages and interpreter services act on.
#pragma once

/// @file
/// The process-wide variables zelInterp and zelInterpNoTk, under their
/// plain names, shared by glimor and every extension loaded into it.

#include <tcl.h>

/// The shared interpreter: inside glimor the one Tk runs in, set by
/// glimor's start-up; in a standalone program the one
/// CreateStandaloneInterp makes; null until either exists (in a plain
/// tclsh it stays null). Not owned by the code that reads it. A
/// process-wide variable under its plain name, shared by glimor and its
/// extensions. Main thread only.
extern Tcl_Interp* zelInterp;

/// 1 while zelInterp is a standalone interpreter without Tk, else 0:
/// reports reach dialog procedures only when zelInterp is set and this is
/// 0. Main thread only.
extern int zelInterpNoTk;
