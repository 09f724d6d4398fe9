// Numbers written with a Fortran exponent letter (d or D), read exactly.
#include <locale.h>

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <string>

#include "misc/fortran_double.h"
#include "misc/internal/char_rules.h"

VELOR_MISC_NAMESPACE_BEGIN
using namespace internal;  // the library's own internals

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The accepted form, as positions in the text.
struct NumberSpan {
  const char* sign = nullptr;      // the sign, or the first digit or point
  const char* unsignedStart = nullptr;
  const char* end = nullptr;       // one past the last accepted character
  const char* exponentLetter = nullptr;
  bool negative = false;
  bool hasDigits = false;
};

NumberSpan Scan(const char* text) {
  NumberSpan span;
  const char* p = text;
  while (IsZelSpace(*p)) ++p;
  span.sign = p;
  if (*p == '+' || *p == '-') span.negative = *p++ == '-';
  span.unsignedStart = p;
  while (IsDigit(*p)) ++p;
  span.hasDigits = p != span.unsignedStart;
  if (*p == '.') {
    const char* fraction = ++p;
    while (IsDigit(*p)) ++p;
    span.hasDigits = span.hasDigits || p != fraction;
  }
  span.end = p;
  if (span.hasDigits && (*p == 'e' || *p == 'E' || *p == 'd' || *p == 'D')) {
    const char* q = p + 1;
    if (*q == '+' || *q == '-') ++q;
    if (IsDigit(*q)) {
      while (IsDigit(*q)) ++q;
      span.exponentLetter = p;
      span.end = q;
    }
  }
  return span;
}

// Copies [start, end) NUL-terminated, with the exponent letter as 'e', into
// the small buffer, or into the string for a longer number.
const char* CopyWithE(const NumberSpan& span, const char* start, char* small, size_t smallSize,
                      std::string* large) {
  size_t length = static_cast<size_t>(span.end - start);
  char* out = small;
  if (length + 1 > smallSize) {
    large->assign(start, length);
    out = large->data();
  } else {
    std::memcpy(small, start, length);
    small[length] = '\0';
  }
  if (span.exponentLetter != nullptr) out[span.exponentLetter - start] = 'e';
  return out;
}

// strtod in the C locale: a program's numeric locale (a decimal comma)
// must not change what a number reads as.
double StrtodC(const char* text) {
  static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  return strtod_l(text, nullptr, c);
}

}  // namespace

// Scans the accepted form itself and converts only that span with
// std::from_chars, which rounds correctly and, unlike strtod, reads no
// hexadecimal, infinity or not-a-number forms. A D exponent needs a copy of
// the span with 'e' (on the stack for up to 255 characters); out-of-range
// values take strtod's results in the C locale (infinity, or the rounded
// tiny value).
double ParseFortranDouble(const char* text) {
  NumberSpan span = Scan(text);
  if (!span.hasDigits) return 0.0;
  char small[256];
  std::string large;
  const char* first = span.unsignedStart;
  const char* last = span.end;
  if (span.exponentLetter != nullptr && (*span.exponentLetter == 'd' || *span.exponentLetter == 'D')) {
    first = CopyWithE(span, span.unsignedStart, small, sizeof small, &large);
    last = first + (span.end - span.unsignedStart);
  }
  double value = 0.0;
  std::from_chars_result result = std::from_chars(first, last, value, std::chars_format::general);
  if (result.ec == std::errc::result_out_of_range) {
    const char* copy = CopyWithE(span, span.unsignedStart, small, sizeof small, &large);
    value = StrtodC(copy);
  }
  return span.negative ? -value : value;
}

VELOR_MISC_NAMESPACE_END
