// The obvious loops that the fast paths are checked and measured against
// (internal: for tests, fuzz targets and benchmarks).
#pragma once

#include <cstdint>

void SwapInt4ArrayPlain(int32_t* items, int count);
void SwapDoubleArrayPlain(double* items, int count);

// The byte loop that CompareNoCase's vector blocks must agree with.
int CompareNoCasePlain(const char* a, const char* b);

// The accepted prefix copied with the exponent letter made 'e', then strtod.
double ParseFortranDoublePlain(const char* text);
