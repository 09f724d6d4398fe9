// Greatest common divisor by Euclid's remainder loop.
#pragma once

/// @file
/// Greatest common divisor by Euclid's remainder loop.

#include "misc/version.h"

VELOR_MISC_NAMESPACE_BEGIN

/// Returns the last divisor of Euclid's remainder loop: the greatest common
/// divisor for a >= 0 and b > 0. b must not be 0 (the division fails).
/// Any thread.
int GreatestCommonDivisor(int a, int b);

VELOR_MISC_NAMESPACE_END
