// Numbers written with a Fortran exponent letter (d or D).
#pragma once

#include "misc/version.h"

VELOR_MISC_NAMESPACE_BEGIN

/// Reads the number at the start of the NUL-terminated text: white space,
/// one sign, digits with at most one point, and an exponent after e, E, d
/// or D, correctly rounded whatever the program's locale; reading stops at
/// the first character that does not fit. Returns 0.0 when the text starts
/// with no digits (hexadecimal, infinity and not-a-number forms are not
/// read), infinity or the rounded tiny value out of range. The text is
/// never modified. Any thread.
double ParseFortranDouble(const char* text);

VELOR_MISC_NAMESPACE_END
