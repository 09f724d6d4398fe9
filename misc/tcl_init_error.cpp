// Text of the Tcl initialisation failure.
#include "misc/internal/tcl_init_error.h"

VELOR_MISC_NAMESPACE_BEGIN
namespace internal {

const char kTclInitErrorFormat[] =
    "Tcl initialization error:\n\n%s\n\nAs a workaround, set the environment "
    "variable\nTCL_LIBRARY to the name of a directory\ncontaining an "
    "error-free init.tcl.\n\nFor more information see the INSTALL file.";

}  // namespace internal
VELOR_MISC_NAMESPACE_END
