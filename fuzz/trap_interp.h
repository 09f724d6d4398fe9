// The interpreter of the fuzz targets that hand text to Tcl: made once,
// with the given procedures and a read trace on the variable `secret`, any
// of which sets ::ran when it runs, so a target can tell whether anything in
// its input was evaluated or substituted.
#pragma once

#include <tcl.h>

// Returns the interpreter, made on the first call with traps (a script that
// defines the recording procedures); later calls return the same one.
inline Tcl_Interp* TrapInterp(const char* traps) {
  static Tcl_Interp* interp = [traps] {
    Tcl_Interp* made = Tcl_CreateInterp();
    Tcl_EvalEx(made, traps, -1, TCL_EVAL_GLOBAL);
    Tcl_EvalEx(made,
               "set secret value; trace add variable secret read {apply {args {set ::ran 1}}}", -1,
               TCL_EVAL_GLOBAL);
    return made;
  }();
  return interp;
}
