// Byte-order reversal of 4- and 8-byte values, their arrays, byte pairs and
// blocks of any size, in place.
#pragma once

/// @file
/// Byte-order reversal of 4- and 8-byte values, their arrays, byte pairs and
/// blocks of any size, in place.

#include <cstdint>

#include "misc/version.h"

VELOR_MISC_NAMESPACE_BEGIN

/// Returns the integer with its four bytes in reverse order. Any thread.
int32_t SwapInt4(int32_t value);

/// Returns the double with its eight bytes in reverse order, moved as raw
/// bytes, so every bit pattern (signalling NaNs included) comes out exact.
/// Any thread.
double SwapDouble(double value);

/// Reverses the bytes of each of the count 4-byte items at items, in place;
/// the items may lie at any address (inside a byte buffer read from a file).
/// count <= 0 does nothing. Uses the widest vector shuffle the processor
/// has, chosen on first use. Any thread.
void SwapInt4Array(int32_t* items, int count);

/// Reverses the bytes of each of the count 8-byte items at items, in place,
/// as SwapInt4Array does for 4-byte items. Any thread.
void SwapDoubleArray(double* items, int count);

/// Exchanges bytes 2k and 2k+1 of the first count bytes, in place; an odd
/// last byte stays. Any thread.
void SwapPairs(char* bytes, int count);

/// Reverses each of count consecutive blocks of size bytes, in place;
/// size < 2 or count <= 0 does nothing. Any thread.
void ReverseBlocks(char* bytes, int size, int count);

VELOR_MISC_NAMESPACE_END
