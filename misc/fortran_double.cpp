// Numbers written with a Fortran exponent letter (d or D), read exactly.
#include "misc/fortran_double.h"

#include <locale.h>

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <string>

#include "misc/internal/char_rules.h"
#include "misc/internal/cpu_level.h"
#include "misc/internal/fortran_reading.h"

VELOR_MISC_NAMESPACE_BEGIN
using namespace internal;  // the library's own internals

namespace internal {

double StrtodC(const char* text) {
  static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  return strtod_l(text, nullptr, c);
}

}  // namespace internal

namespace {

// The number at p (after white space and sign): the run of digits and
// points, then an exponent letter with an optional sign and digits.
// std::from_chars reads from a copy of it exactly the accepted form (one
// point, an exponent only with digits) and stops where that ends.
struct Number {
  size_t length = 0;          // the characters that belong to it
  size_t letter = kNoLetter;  // where its d or D exponent letter is
  static constexpr size_t kNoLetter = ~size_t{0};
};

Number Measure(const char* p) {
  Number number;
  size_t mantissa = std::strspn(p, "0123456789.");
  number.length = mantissa;
  const char* q = p + mantissa;
  if (*q == 'e' || *q == 'E' || *q == 'd' || *q == 'D') {
    const char* r = q + 1;
    if (*r == '+' || *r == '-') ++r;
    if (IsDigit(*r)) {
      while (IsDigit(*r)) ++r;
      number.length = static_cast<size_t>(r - p);
      if (*q == 'd' || *q == 'D') number.letter = mantissa;
    }
  }
  return number;
}

// std::from_chars rounds correctly and, unlike strtod, reads no
// hexadecimal, infinity or not-a-number forms. With end given, sets it to
// the character after the number, or to null when there is none.
double ReadMeasured(const char* p, bool negative, const char** end) {
  Number number = Measure(p);
  if (end != nullptr) *end = nullptr;
  if (number.length == 0) return 0.0;
  char small[256];
  std::string large;
  char* copy = small;
  if (number.length >= sizeof small) {
    large.resize(number.length + 1);  // room for the terminator of an out-of-range reading
    copy = large.data();
  }
  std::memcpy(copy, p, number.length);
  if (number.letter != Number::kNoLetter) copy[number.letter] = 'e';
  double value = 0.0;
  const std::from_chars_result reading =
      std::from_chars(copy, copy + number.length, value, std::chars_format::general);
  if (end != nullptr && reading.ec != std::errc::invalid_argument) *end = p + (reading.ptr - copy);
  return FinishReading(copy, reading, value, negative);
}

// Skips the white space and the sign at the start of text; returns where the
// number begins.
inline const char* SkipSpaceAndSign(const char* text, bool* negative) {
  const char* p = text;
  if (static_cast<unsigned char>(*p) <= ' ') {  // every white space character is
    while (IsZelSpace(*p)) ++p;
  }
  *negative = *p == '-';
  if (*p == '+' || *p == '-') ++p;
  return p;
}

using ReadRoutine = double (*)(const char*, bool);

ReadRoutine ChooseRead() {
#if defined(__x86_64__)
  if (ChosenCpuLevel() == CpuLevel::kAvx2) return ReadNumberAvx2;
#endif
  return ReadNumberGeneral;
}

}  // namespace

namespace internal {

double ReadNumberGeneral(const char* p, bool negative) {
  return ReadMeasured(p, negative, nullptr);
}

}  // namespace internal

double ParseFortranDouble(const char* text) {
  bool negative = false;
  const char* p = SkipSpaceAndSign(text, &negative);
  return LevelDispatch<ReadRoutine>::By<ChooseRead>::Call(p, negative);
}

// The value and the end come from the one reading ParseFortranDouble's
// general path makes, so the two functions agree by construction.
FortranDoubleResult ParseFortranDoubleChecked(const char* text) {
  bool negative = false;
  const char* p = SkipSpaceAndSign(text, &negative);
  const char* end = nullptr;
  double value = ReadMeasured(p, negative, &end);
  if (end == nullptr) return {0.0, text, false};
  return {value, end, true};
}

VELOR_MISC_NAMESPACE_END
