// Application shell of Glimor: brings up Tcl and Tk, initialises the Velor
// framework in the interpreter and turns every start-up failure into the
// error box.
#pragma once

#include <tcl.h>

#include "shell/bootstrap_scripts.h"
#include "shell/parse_interp_version.h"

// Runs the start-up inside the toolkit's main routine: Tcl, Tk, the
// framework and the user interface; returns TCL_OK or panics.
int AppInit(Tcl_Interp* interp);

// Formats the message, reports it on standard error and in the error box,
// and ends the process with status 1; never returns.
[[noreturn]] void PanicHandler(const char* format, ...);

// Notes the interpreter that start-up runs in and the built-in commands the
// panic route will call in it directly; called before any script runs.
void NoteApplicationInterp(Tcl_Interp* interp);

// Notes Tk's grab, winfo and wm commands, once Tk_Init has made them.
void NoteTkCommands(Tcl_Interp* interp);

// Marks the start-up as complete: a later panic leaves the main window shown.
void NoteStartupComplete();

// Ends every script activity of the application's interpreters for good:
// refuses further evaluations in the interpreter and its children, releases
// their grabs, withdraws their toplevels during an unfinished start-up,
// cancels their timers and idle callbacks, drops their channel handlers,
// and removes Tcl's standard error channel. Called once, when a panic
// begins, on the main thread.
void SilenceApplication();

// Sets the framework's variables, records the interpreter as zelInterp, fills
// zelInterpVersion and evaluates the bootstrap texts; returns TCL_OK, or
// TCL_ERROR with the failing text's message as the interpreter's result.
int FrameworkInit(Tcl_Interp* interp);

// Tells the interpreter library where the running program's file is, taken
// from the process itself rather than from a search for argv0.
void RegisterExecutablePath(const char* commandWord);

// Puts /dev/null in place of standard input, so nothing typed or piped into
// the program is read or run as a command.
void DetachStandardInput();
