// Clock ticks of the shared interpreter and seconds since the process started.
#pragma once

#include <cstdint>

#include "misc/version.h"

VELOR_MISC_NAMESPACE_BEGIN

// Returns the shared interpreter's `clock clicks`; without one, the ticks of
// a monotonic clock in microseconds (wrapping at 32 bits).
int32_t ClockClicks();

// Returns the whole seconds of real time since the process started, half a
// second counting upward.
double ElapsedSeconds();

VELOR_MISC_NAMESPACE_END
