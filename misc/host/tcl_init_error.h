// The message for an interpreter whose Tcl library cannot be initialised (the
// host's, not installed).
#pragma once

#include "misc/version.h"

VELOR_MISC_NAMESPACE_BEGIN
namespace internal {

// Format with one %s, the interpreter's result text; shared by the start-up
// of the Tk interpreter and the creation of a standalone interpreter.
constexpr char kTclInitErrorFormat[] =
    "Tcl initialization error:\n\n%s\n\nAs a workaround, set the environment "
    "variable\nTCL_LIBRARY to the name of a directory\ncontaining an "
    "error-free init.tcl.\n\nFor more information see the INSTALL file.";

}  // namespace internal
VELOR_MISC_NAMESPACE_END
