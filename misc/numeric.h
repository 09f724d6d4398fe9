// Small numeric helpers: Fortran-style numbers, greatest common divisor,
// a seeded uniform random number, case-insensitive comparison.
#pragma once

#include <cstdint>

// Reads the number at the start of text (white space, sign, digits with at
// most one point, an exponent after e, E, d or D) correctly rounded; returns
// 0.0 when it holds no digits. The text is never modified.
double ParseFortranDouble(const char* text);

// Returns the last divisor of Euclid's remainder loop: the greatest common
// divisor for a >= 0 and b > 0. b must not be 0.
int GreatestCommonDivisor(int a, int b);

// Returns a value in [0, 1]; a non-zero seed, or the first call, reseeds
// (seed 0 then takes ClockClicks), and seed 0 otherwise continues.
double UniformRandom(uint32_t seed);

// Compares the texts byte by byte as signed values with A to Z lower-cased;
// returns -1, 0 or 1.
int CompareNoCase(const char* a, const char* b);

// The obvious byte loop that CompareNoCase is checked against.
int CompareNoCasePlain(const char* a, const char* b);

// The conversion that ParseFortranDouble is checked against: the accepted
// prefix copied with the exponent letter made 'e', then strtod.
double ParseFortranDoublePlain(const char* text);
