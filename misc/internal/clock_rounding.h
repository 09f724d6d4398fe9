// The rounding of ElapsedSeconds (internal, for its tests).
#pragma once

#include <cstdint>

// Rounds milliseconds to whole seconds, half a second upward.
double RoundMillisecondsToSeconds(int32_t milliseconds);
