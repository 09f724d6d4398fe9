// The parts of the Fortran number reader that its general path and its
// block path share (internal). Each file that includes this header gets its
// own copies of the inline helpers (anonymous namespace), compiled for that
// file's instruction set.
#pragma once

#include <charconv>
#include <system_error>

#include "misc/version.h"

VELOR_MISC_NAMESPACE_BEGIN
namespace internal {

// strtod in the C locale: a program's numeric locale (a decimal comma) must
// not change what a number reads as.
double StrtodC(const char* text);

namespace {

inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Finishes a reading by std::from_chars of the copy that starts at first:
// out of range, strtod's result in the C locale on the copy up to where the
// reading stopped (infinity, or the rounded tiny value); no number, 0.0;
// then the sign.
inline double FinishReading(char* first, std::from_chars_result reading, double value,
                            bool negative) {
  if (reading.ec == std::errc::result_out_of_range) {
    first[reading.ptr - first] = '\0';
    value = StrtodC(first);
  } else if (reading.ec != std::errc()) {
    return 0.0;
  }
  return negative ? -value : value;
}

}  // namespace

// Reads the number at p, after its white space and sign: measured in one
// scan and copied, with its exponent letter as e, into a stack buffer (the
// heap for 256 characters or more).
double ReadNumberGeneral(const char* p, bool negative);

#if defined(__x86_64__)
// Reads the number at p from one 32-byte block of the text where that lies
// in p's page and holds the whole number, otherwise as ReadNumberGeneral;
// from a file compiled for AVX2.
double ReadNumberAvx2(const char* p, bool negative);
#endif

}  // namespace internal
VELOR_MISC_NAMESPACE_END
