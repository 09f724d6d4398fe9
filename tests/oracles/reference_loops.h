// The obvious loops that the library's fast paths are checked and measured
// against: written apart from the library, for tests, fuzz targets and
// benchmarks only.
#pragma once

#include <cstdint>

// Reverses the bytes of each of count 4-byte items, one byte at a time;
// items may lie at any address.
void SwapInt4ArrayPlain(int32_t* items, int count);

// Reverses the bytes of each of count 8-byte items, one byte at a time.
void SwapDoubleArrayPlain(double* items, int count);

// Compares the texts one signed byte at a time with A to Z lower-cased;
// returns -1, 0 or 1.
int CompareNoCasePlain(const char* a, const char* b);

// strtod (C locale) on a copy of the text with every d and D made e; a
// hexadecimal, infinity or not-a-number form, which the Fortran reader does
// not accept, reads as its leading zero or as 0.
double ParseFortranDoublePlain(const char* text);
