// Numbers written with a Fortran exponent letter (d or D), read exactly.
#include "misc/fortran_double.h"

#include <locale.h>

#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "misc/internal/char_rules.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

VELOR_MISC_NAMESPACE_BEGIN
using namespace internal;  // the library's own internals

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// strtod in the C locale: a program's numeric locale (a decimal comma)
// must not change what a number reads as.
double StrtodC(const char* text) {
  static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  return strtod_l(text, nullptr, c);
}

#if defined(__x86_64__) && !defined(ZEL_PLAIN_LOOPS)

// Copies the 32 bytes at p into out with one store, every d and D made e.
// std::from_chars reads a number's digits eight at a time, and a load that
// spans two stores would wait for them to be written instead of taking their
// bytes directly.
__attribute__((target("avx2"), no_sanitize_address)) inline void CopyBlockWithE(char* out,
                                                                                const char* p) {
  const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
  const __m256i lower = _mm256_or_si256(x, _mm256_set1_epi8(0x20));
  const __m256i d = _mm256_cmpeq_epi8(lower, _mm256_set1_epi8('d'));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(out),
                      _mm256_blendv_epi8(x, _mm256_set1_epi8('e'), d));
}

// Set during static initialisation; a number read before then takes the
// general path.
const bool hasAvx2 = (__builtin_cpu_init(), __builtin_cpu_supports("avx2"));

#endif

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

// Converts the copy of the number: std::from_chars rounds correctly and,
// unlike strtod, reads no hexadecimal, infinity or not-a-number forms;
// out-of-range values take strtod's results in the C locale (infinity, or
// the rounded tiny value). 0.0 when the copy holds no number.
double Convert(char* first, char* last, bool negative) {
  double value = 0.0;
  std::from_chars_result result = std::from_chars(first, last, value, std::chars_format::general);
  if (result.ec == std::errc::result_out_of_range) {
    *last = '\0';
    value = StrtodC(first);
  } else if (result.ec != std::errc()) {
    return 0.0;
  }
  return negative ? -value : value;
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

// Measures the number at p in one scan and copies it into a stack buffer
// (the heap for 256 characters or more).
double ParseGeneral(const char* p, bool negative) {
  Number number = Measure(p);
  if (number.length == 0) return 0.0;
  char small[256];
  std::string large;
  char* copy = small;
  if (number.length >= sizeof small) {
    large.resize(number.length);
    copy = large.data();
  }
  std::memcpy(copy, p, number.length);
  if (number.letter != Number::kNoLetter) copy[number.letter] = 'e';
  return Convert(copy, copy + number.length, negative);
}

#if defined(__x86_64__) && !defined(ZEL_PLAIN_LOOPS)

// The whole reading with AVX2, so that the copy of the block is inlined.
// Where the block stays in the page, the 32 bytes from the number on are
// copied with every d and D made e: std::from_chars reads from the copy the
// accepted form and stops where it ends, before any other d or D (the
// mantissa has none, and only the letter right after it can begin an
// exponent), at the latest at the copied terminator. A number that may go
// on past the block's end, or a block that would cross the page, takes the
// general path.
__attribute__((target("avx2"), no_sanitize_address)) double ParseWithBlock(const char* text) {
  bool negative = false;
  const char* p = SkipSpaceAndSign(text, &negative);
  if (!IsDigit(*p) && *p != '.') return 0.0;
  if ((reinterpret_cast<uintptr_t>(p) & 4095) > 4096 - 32) return ParseGeneral(p, negative);
  char block[32];
  CopyBlockWithE(block, p);
  double value = 0.0;
  std::from_chars_result result =
      std::from_chars(block, block + 32, value, std::chars_format::general);
  // An exponent letter in the block's last two bytes may have its sign and
  // digits beyond it.
  const bool mayGoOn = result.ptr == block + 32 ||
                       (result.ptr >= block + 30 && (*result.ptr == 'e' || *result.ptr == 'E'));
  if (mayGoOn) return ParseGeneral(p, negative);
  if (result.ec == std::errc::result_out_of_range) {
    *const_cast<char*>(result.ptr) = '\0';
    value = StrtodC(block);
  } else if (result.ec != std::errc()) {
    return 0.0;
  }
  return negative ? -value : value;
}

#endif

}  // namespace

// The number is measured and copied, with its exponent letter as 'e', into
// a stack buffer: with AVX2 both from one block of the text, otherwise in
// one scan and one copy; only a number of 256 characters or more takes the
// heap.
double ParseFortranDouble(const char* text) {
#if defined(__x86_64__) && !defined(ZEL_PLAIN_LOOPS)
  if (hasAvx2) return ParseWithBlock(text);
#endif
  bool negative = false;
  const char* p = SkipSpaceAndSign(text, &negative);
  return ParseGeneral(p, negative);
}

VELOR_MISC_NAMESPACE_END
