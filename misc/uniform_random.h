// A seeded uniform random number generator with process-wide state.
#pragma once

/// @file
/// A seeded uniform random number generator with process-wide state.

#include <cstdint>

#include "misc/version.h"

VELOR_MISC_NAMESPACE_BEGIN

/// Returns a value in [0, 1] from the process-wide generator (inside
/// glimor, glimor's). A non-zero seed, or the first call, reseeds (seed 0
/// then takes ClockClicks); seed 0 otherwise continues the sequence. Main
/// thread only.
double UniformRandom(uint32_t seed);

VELOR_MISC_NAMESPACE_END
