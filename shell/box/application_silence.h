// Silencing the application in place, for the error box shown in the failed
// process itself when no fresh image of glimor can be started.
#pragma once

#include <tcl.h>

// Notes the interpreter that start-up runs in and the built-in commands the
// silencing will call in it directly; called before any script runs.
void NoteApplicationInterp(Tcl_Interp* interp);

// Notes Tk's grab, winfo and wm commands, once Tk_Init has made them.
void NoteTkCommands(Tcl_Interp* interp);

// Marks the start-up as complete: the main window then stays shown.
void NoteStartupComplete();

// Ends every script activity of the application's interpreters for good:
// refuses further evaluations in the interpreter and its children (first,
// so that nothing the rest touches can run a script), releases their grabs,
// withdraws their toplevels during an unfinished start-up, cancels their
// timers and idle callbacks, drops their channel handlers, and removes
// Tcl's standard error channel. Called once, when a panic begins, on the
// main thread; built-ins are called through the implementations noted, so
// that no replacement the library defined under their names runs.
void SilenceApplication();
