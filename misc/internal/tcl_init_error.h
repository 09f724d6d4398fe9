// The message for an interpreter whose Tcl library cannot be initialised.
#pragma once

// Format with one %s, the interpreter's result text; shared by the start-up
// of the Tk interpreter and the creation of a standalone interpreter.
extern const char kTclInitErrorFormat[];
