// Numbers written with a Fortran exponent letter (d or D).
#pragma once

/// @file
/// Numbers written with a Fortran exponent letter (d or D).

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

/// What ParseFortranDoubleChecked read, as std::from_chars tells it.
struct FortranDoubleResult {
  double value;     ///< The number, as ParseFortranDouble gives it; 0.0 when none was read.
  const char* end;  ///< The character after the number; the text itself when none was read.
  bool read;        ///< True when the text starts with a number.
};

/// Reads the number at the start of the NUL-terminated text by the rules of
/// ParseFortranDouble (white space, one sign, digits with at most one point,
/// an exponent after e, E, d or D that counts only with a digit), and tells
/// where it ends and whether there was one: "1-2" reads 1 and ends at the
/// "-", "1e5e5" reads 100000 and ends at the second "e", and "--1" reads
/// nothing. A caller that wants the whole text to be a number checks that
/// end points at its end (or at trailing white space). The text is never
/// modified. Any thread.
FortranDoubleResult ParseFortranDoubleChecked(const char* text);

VELOR_MISC_NAMESPACE_END
