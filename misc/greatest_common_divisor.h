// Greatest common divisor by Euclid's remainder loop.
#pragma once

// Returns the last divisor of Euclid's remainder loop: the greatest common
// divisor for a >= 0 and b > 0. b must not be 0.
int GreatestCommonDivisor(int a, int b);
