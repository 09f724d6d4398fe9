// Numbers written with a Fortran exponent letter (d or D).
#pragma once

#include "misc/version.h"

VELOR_MISC_NAMESPACE_BEGIN

// Reads the number at the start of text (white space, sign, digits with at
// most one point, an exponent after e, E, d or D) correctly rounded; returns
// 0.0 when it holds no digits. The text is never modified.
double ParseFortranDouble(const char* text);

VELOR_MISC_NAMESPACE_END
