// Byte-order reversal of 4- and 8-byte values, their arrays, byte pairs and
// blocks of any size, in place.
#pragma once

#include <cstdint>

#include "misc/version.h"

VELOR_MISC_NAMESPACE_BEGIN

// Returns the integer with its four bytes in reverse order.
int32_t SwapInt4(int32_t value);

// Returns the double with its eight bytes in reverse order, moved as raw
// bytes, so every bit pattern (signalling NaNs included) comes out exact.
double SwapDouble(double value);

// Reverses the bytes of each of count items; count <= 0 does nothing.
void SwapInt4Array(int32_t* items, int count);

// Reverses the bytes of each of count doubles; count <= 0 does nothing.
void SwapDoubleArray(double* items, int count);

// Exchanges bytes 2k and 2k+1 of the first count bytes; an odd last byte stays.
void SwapPairs(char* bytes, int count);

// Reverses each of count blocks of size bytes; size < 2 or count <= 0 does nothing.
void ReverseBlocks(char* bytes, int size, int count);

VELOR_MISC_NAMESPACE_END
