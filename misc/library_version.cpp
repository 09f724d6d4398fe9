// The version of the library a program runs.
#include "misc/version.h"

VELOR_MISC_NAMESPACE_BEGIN

const char* LibraryVersion() { return VELOR_MISC_VERSION; }

VELOR_MISC_NAMESPACE_END
