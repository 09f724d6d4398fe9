// Letting the shared interpreter handle its pending events.
#pragma once

#include "misc/version.h"

VELOR_MISC_NAMESPACE_BEGIN

// Lets the shared interpreter process pending events (only idle callbacks
// when idleOnly is non-zero); does nothing without one.
void ProcessEvents(int idleOnly);

VELOR_MISC_NAMESPACE_END
