// Case-insensitive comparison of texts as signed bytes, with vector blocks
// on x86 and the byte loop elsewhere.
#include <cstdint>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "misc/compare_no_case.h"

VELOR_MISC_NAMESPACE_BEGIN

namespace {

int LowerSigned(char c) {
  int value = static_cast<signed char>(c);
  return value >= 'A' && value <= 'Z' ? value + ('a' - 'A') : value;
}

// Compares up to count byte pairs, advancing both texts; returns true, with
// the result, once the texts differ or end.
bool CompareBytes(const char*& a, const char*& b, int count, int* result) {
  for (int i = 0; i < count; ++i, ++a, ++b) {
    int x = LowerSigned(*a), y = LowerSigned(*b);
    if (x != y) {
      *result = x < y ? -1 : 1;
      return true;
    }
    if (x == 0) {
      *result = 0;
      return true;
    }
  }
  return false;
}

// Compares from the current position to the end; the vector loops finish here.
int CompareTail(const char* a, const char* b) {
  int result = 0;
  while (!CompareBytes(a, b, 64, &result)) {
  }
  return result;
}

#if defined(__x86_64__)

// A block of kWidth bytes at p may be read when it does not cross a 4 KiB
// boundary: bytes beyond the terminator are then in the terminator's page,
// whatever the page size (every page size is a multiple of 4 KiB).
constexpr uintptr_t kPageGrain = 4096;

template <int kWidth>
bool BlockStaysInPage(const char* p) {
  return (reinterpret_cast<uintptr_t>(p) & (kPageGrain - 1)) <= kPageGrain - kWidth;
}

// Lower-cases A to Z of 16 signed bytes: 'A' - 1 < x < 'Z' + 1 gets 0x20.
inline __m128i Lower16(__m128i x) {
  __m128i upper = _mm_and_si128(_mm_cmpgt_epi8(x, _mm_set1_epi8('A' - 1)),
                                _mm_cmplt_epi8(x, _mm_set1_epi8('Z' + 1)));
  return _mm_add_epi8(x, _mm_and_si128(upper, _mm_set1_epi8(0x20)));
}

int CompareSse2(const char* a, const char* b) {
  for (;;) {
    while (BlockStaysInPage<16>(a) && BlockStaysInPage<16>(b)) {
      __m128i x = Lower16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a)));
      __m128i y = Lower16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(b)));
      unsigned differ = ~static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, y))) & 0xFFFFu;
      unsigned ends =
          static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, _mm_setzero_si128())));
      unsigned stop = differ | ends;
      if (stop != 0) return CompareTail(a + __builtin_ctz(stop), b + __builtin_ctz(stop));
      a += 16;
      b += 16;
    }
    // Near a page end: one byte at a time, then blocks again.
    int result;
    if (CompareBytes(a, b, 16, &result)) return result;
  }
}

// Marks the bytes where x and y are equal once lower-cased and x is not the
// terminator. Bytes equal as they are match; bytes that differ only in bit
// 0x20 match when x with that bit set is a to z.
__attribute__((target("avx2"))) inline __m256i Good32(__m256i x, __m256i y) {
  __m256i difference = _mm256_xor_si256(x, y);
  __m256i same = _mm256_cmpeq_epi8(difference, _mm256_setzero_si256());
  __m256i caseBit = _mm256_cmpeq_epi8(difference, _mm256_set1_epi8(0x20));
  // (x | 0x20) - 'a' below 26, as a signed comparison shifted by 128.
  __m256i shifted = _mm256_add_epi8(_mm256_or_si256(x, _mm256_set1_epi8(0x20)),
                                    _mm256_set1_epi8(static_cast<char>(128 - 'a')));
  __m256i letter = _mm256_cmpgt_epi8(_mm256_set1_epi8(static_cast<char>(-128 + 26)), shifted);
  __m256i match = _mm256_or_si256(same, _mm256_and_si256(caseBit, letter));
  return _mm256_andnot_si256(_mm256_cmpeq_epi8(x, _mm256_setzero_si256()), match);
}

__attribute__((target("avx2"))) int CompareAvx2(const char* a, const char* b) {
  for (;;) {
    while (BlockStaysInPage<32>(a) && BlockStaysInPage<32>(b)) {
      __m256i good = Good32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(a)),
                            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b)));
      unsigned stop = ~static_cast<unsigned>(_mm256_movemask_epi8(good));
      if (stop != 0) return CompareTail(a + __builtin_ctz(stop), b + __builtin_ctz(stop));
      a += 32;
      b += 32;
    }
    int result;
    if (CompareBytes(a, b, 32, &result)) return result;
  }
}

#endif  // __x86_64__

using CompareRoutine = int (*)(const char*, const char*);

CompareRoutine ChooseCompare() {
#if defined(__x86_64__) && !defined(ZEL_PLAIN_LOOPS)
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") ? CompareAvx2 : CompareSse2;
#else
  return CompareTail;
#endif
}

}  // namespace

// Vector blocks read up to a block's width past the terminator, but never
// into the next page; sanitizer and memcheck builds define ZEL_PLAIN_LOOPS
// to take the byte loop instead.
int CompareNoCase(const char* a, const char* b) {
  static const CompareRoutine compare = ChooseCompare();
  return compare(a, b);
}

VELOR_MISC_NAMESPACE_END
