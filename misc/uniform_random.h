// A seeded uniform random number generator with process-wide state.
#pragma once

#include <cstdint>

#include "misc/version.h"

VELOR_MISC_NAMESPACE_BEGIN

// Returns a value in [0, 1]; a non-zero seed, or the first call, reseeds
// (seed 0 then takes ClockClicks), and seed 0 otherwise continues.
double UniformRandom(uint32_t seed);

VELOR_MISC_NAMESPACE_END
