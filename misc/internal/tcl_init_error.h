// The message for an interpreter whose Tcl library cannot be initialised.
#pragma once

#include "misc/version.h"

VELOR_MISC_NAMESPACE_BEGIN
namespace internal {

// Format with one %s, the interpreter's result text; shared by the start-up
// of the Tk interpreter and the creation of a standalone interpreter.
extern const char kTclInitErrorFormat[];

}  // namespace internal
VELOR_MISC_NAMESPACE_END
