// Numbers written with a Fortran exponent letter (d or D), read exactly.
#include <locale.h>

#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "misc/fortran_double.h"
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

// One bit per byte of the mask, the first byte lowest.
__attribute__((target("avx2"))) inline uint32_t Bits(__m256i mask) {
  return static_cast<uint32_t>(_mm256_movemask_epi8(mask));
}

// Measures the number at p and copies it into out with its d or D exponent
// letter as 'e', from one 32-byte block: the bytes' classes as bit masks,
// the number's end from them, and one store of the block, since
// std::from_chars reads digits eight at a time and a load that spans two
// stores would wait for them to be written. The block must stay in p's page;
// its bytes past the terminator are never taken, as the terminator ends every
// run. Returns false, with nothing measured, when the number may reach the
// block's end.
__attribute__((target("avx2"), no_sanitize_address)) bool MeasureAndCopyBlock(const char* p,
                                                                             char* out,
                                                                             size_t* length) {
  const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
  const __m256i lower = _mm256_or_si256(x, _mm256_set1_epi8(0x20));
  const uint32_t digits = Bits(_mm256_and_si256(_mm256_cmpgt_epi8(x, _mm256_set1_epi8('0' - 1)),
                                                _mm256_cmpgt_epi8(_mm256_set1_epi8('9' + 1), x)));
  const uint32_t points = Bits(_mm256_cmpeq_epi8(x, _mm256_set1_epi8('.')));
  const uint32_t dLetters = Bits(_mm256_cmpeq_epi8(lower, _mm256_set1_epi8('d')));
  const uint32_t letters = dLetters | Bits(_mm256_cmpeq_epi8(lower, _mm256_set1_epi8('e')));
  const uint32_t signs = Bits(_mm256_or_si256(_mm256_cmpeq_epi8(x, _mm256_set1_epi8('+')),
                                              _mm256_cmpeq_epi8(x, _mm256_set1_epi8('-'))));
  const uint32_t mantissaEnds = ~(digits | points);
  if (mantissaEnds == 0) return false;
  const unsigned mantissa = static_cast<unsigned>(__builtin_ctz(mantissaEnds));
  unsigned end = mantissa;
  int letter = -1;
  if ((letters >> mantissa) & 1) {
    unsigned r = mantissa + 1;
    if (r < 32 && ((signs >> r) & 1)) ++r;
    if (r >= 32) return false;
    if ((digits >> r) & 1) {
      const uint32_t afterDigits = ~digits >> r;
      if (afterDigits == 0) return false;
      end = r + static_cast<unsigned>(__builtin_ctz(afterDigits));
      if ((dLetters >> mantissa) & 1) letter = static_cast<int>(mantissa);
    }
  }
  const __m256i positions = _mm256_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15,
                                             16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28,
                                             29, 30, 31);
  const __m256i atLetter = _mm256_cmpeq_epi8(positions, _mm256_set1_epi8(static_cast<char>(letter)));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(out),
                      _mm256_blendv_epi8(x, _mm256_set1_epi8('e'), atLetter));
  *length = end;
  return true;
}

bool MeasureAndCopy(const char* p, char* out, size_t* length) {
  static const bool avx2 = __builtin_cpu_supports("avx2");
  return avx2 && (reinterpret_cast<uintptr_t>(p) & 4095) <= 4096 - 32 &&
         MeasureAndCopyBlock(p, out, length);
}

#else

bool MeasureAndCopy(const char*, char*, size_t*) { return false; }

#endif

// The number at p (after white space and sign): the run of digits and
// points, then an exponent letter with an optional sign and digits.
// std::from_chars reads from a copy of it exactly the accepted form (one
// point, an exponent only with digits) and stops where that ends.
struct Number {
  size_t length = 0;            // the characters that belong to it
  size_t letter = kNoLetter;    // where its d or D exponent letter is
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

}  // namespace

// The number is measured and copied, with its exponent letter as 'e', into
// a stack buffer: on x86 both from one block of the text, elsewhere in one
// scan and one copy; only a number of more than 255 characters takes the
// heap.
double ParseFortranDouble(const char* text) {
  const char* p = text;
  while (IsZelSpace(*p)) ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  char small[256];
  size_t length = 0;
  if (MeasureAndCopy(p, small, &length)) {
    return length == 0 ? 0.0 : Convert(small, small + length, negative);
  }
  Number number = Measure(p);
  if (number.length == 0) return 0.0;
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

VELOR_MISC_NAMESPACE_END
