// Reading the integer at the start of an interpreter result text (the host's,
// not installed).
#pragma once

#include <cstdint>

#include "misc/version.h"

VELOR_MISC_NAMESPACE_BEGIN
namespace internal {

// Reads the decimal integer at the start of text: white space skipped, one
// optional sign, then digits up to the first other character, wrapping
// modulo 2^32; returns 0 when there are no digits.
int32_t ReadLeadingInt(const char* text);

}  // namespace internal
VELOR_MISC_NAMESPACE_END
