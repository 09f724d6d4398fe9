// The checked reading of a Fortran-style number: where it ends, and whether
// there was one.
#include "misc/fortran_double.h"
#include "misc/internal/char_rules.h"

VELOR_MISC_NAMESPACE_BEGIN
using namespace internal;  // the library's own internals

namespace {

bool IsDecimalDigit(char c) { return c >= '0' && c <= '9'; }

const char* SkipDigits(const char* p) {
  while (IsDecimalDigit(*p)) ++p;
  return p;
}

}  // namespace

// The scan follows the accepted form; the value is ParseFortranDouble's,
// which reads exactly that form and stops where it ends.
FortranDoubleResult ParseFortranDoubleChecked(const char* text) {
  const char* p = text;
  while (IsZelSpace(*p)) ++p;
  if (*p == '+' || *p == '-') ++p;
  const char* digits = p;
  p = SkipDigits(p);
  bool some = p != digits;
  if (*p == '.') {
    const char* fraction = p + 1;
    p = SkipDigits(fraction);
    some = some || p != fraction;
  }
  if (!some) return {0.0, text, false};
  if (*p == 'e' || *p == 'E' || *p == 'd' || *p == 'D') {
    const char* exponent = p + 1;
    if (*exponent == '+' || *exponent == '-') ++exponent;
    if (IsDecimalDigit(*exponent)) p = SkipDigits(exponent);
  }
  return {ParseFortranDouble(text), p, true};
}

VELOR_MISC_NAMESPACE_END
