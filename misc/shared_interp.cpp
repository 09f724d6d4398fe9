// Process-wide handle of the shared interpreter.
#include "misc/shared_interp.h"

Tcl_Interp* zelInterp = nullptr;
int zelInterpNoTk = 0;
