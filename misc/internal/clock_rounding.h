// The rounding of ElapsedSeconds (internal, for its tests).
#pragma once

#include <cstdint>

#include "misc/version.h"

VELOR_MISC_NAMESPACE_BEGIN
namespace internal {

// Rounds milliseconds to whole seconds, half a second upward.
double RoundMillisecondsToSeconds(int32_t milliseconds);

}  // namespace internal
VELOR_MISC_NAMESPACE_END
