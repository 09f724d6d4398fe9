// The Fortran number reader's block path: the number read from one 32-byte
// copy of the text. This file alone is compiled for AVX2, and its routine
// runs only where the processor has it.
#include <immintrin.h>

#include <cstdint>

#include "misc/internal/fortran_reading.h"

VELOR_MISC_NAMESPACE_BEGIN
namespace internal {

namespace {

// Copies the 32 bytes at p into out with one store, every d and D made e.
// std::from_chars reads a number's digits eight at a time, and a load that
// spans two stores would wait for them to be written instead of taking their
// bytes directly.
inline void CopyBlockWithE(char* out, const char* p) {
  const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
  const __m256i lower = _mm256_or_si256(x, _mm256_set1_epi8(0x20));
  const __m256i d = _mm256_cmpeq_epi8(lower, _mm256_set1_epi8('d'));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(out),
                      _mm256_blendv_epi8(x, _mm256_set1_epi8('e'), d));
}

}  // namespace

// Where the block stays in the page, the 32 bytes from the number on are
// copied with every d and D made e: std::from_chars reads from the copy the
// accepted form and stops where it ends, before any other d or D (the
// mantissa has none, and only the letter right after it can begin an
// exponent), at the latest at the copied terminator. A number that may go
// on past the block's end, or a block that would cross the page, takes the
// general path.
double ReadNumberAvx2(const char* p, bool negative) {
  if (!IsDigit(*p) && *p != '.') return 0.0;
  if ((reinterpret_cast<uintptr_t>(p) & 4095) > 4096 - 32) return ReadNumberGeneral(p, negative);
  char block[32];
  CopyBlockWithE(block, p);
  double value = 0.0;
  const std::from_chars_result reading =
      std::from_chars(block, block + 32, value, std::chars_format::general);
  // An exponent letter in the block's last two bytes may have its sign and
  // digits beyond it.
  const bool mayGoOn = reading.ptr == block + 32 ||
                       (reading.ptr >= block + 30 && (*reading.ptr == 'e' || *reading.ptr == 'E'));
  if (mayGoOn) return ReadNumberGeneral(p, negative);
  return FinishReading(block, reading, value, negative);
}

}  // namespace internal
VELOR_MISC_NAMESPACE_END
