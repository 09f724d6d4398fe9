// The bit pattern of a double and back, for tests that compare numbers
// exactly (signed zeros, NaN payloads, the last bit).
#pragma once

#include <cstdint>
#include <cstring>

// Returns the 64 bits of the value.
inline uint64_t Bits(double value) {
  uint64_t bits;
  std::memcpy(&bits, &value, 8);
  return bits;
}

// Returns the double with the 64 bits.
inline double FromBits(uint64_t bits) {
  double value;
  std::memcpy(&value, &bits, 8);
  return value;
}
