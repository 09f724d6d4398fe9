// Case-insensitive comparison of texts as signed bytes, with vector blocks
// on x86 and the byte loop elsewhere.
#include "misc/compare_no_case.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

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

#if defined(__x86_64__) && !defined(ZEL_PLAIN_LOOPS)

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

// The XOR of 32 bytes of each text with bit 0x20 cleared where x's byte is a
// letter: zero exactly where the two bytes are equal once lower-cased (a
// letter's other case differs from it in that bit alone).
__attribute__((target("avx2"))) inline __m256i Difference32(__m256i x, __m256i y) {
  // (x | 0x20) - 'a' below 26, as a signed comparison shifted by 128.
  __m256i shifted = _mm256_add_epi8(_mm256_or_si256(x, _mm256_set1_epi8(0x20)),
                                    _mm256_set1_epi8(static_cast<char>(128 - 'a')));
  __m256i letter = _mm256_cmpgt_epi8(_mm256_set1_epi8(static_cast<char>(-128 + 26)), shifted);
  return _mm256_andnot_si256(_mm256_and_si256(letter, _mm256_set1_epi8(0x20)),
                             _mm256_xor_si256(x, y));
}

// One bit per byte of the mask, the first byte lowest.
__attribute__((target("avx2"))) inline uint32_t Bits32(__m256i mask) {
  return static_cast<uint32_t>(_mm256_movemask_epi8(mask));
}

// One bit for each position of a 32-byte block where the texts differ or
// x's text ends.
__attribute__((target("avx2"))) inline uint64_t StopBits(__m256i x, __m256i difference) {
  // x where the bytes match, 0 where they differ: zero at every stop.
  const __m256i zero = _mm256_setzero_si256();
  __m256i kept = _mm256_min_epu8(x, _mm256_cmpeq_epi8(difference, zero));
  return Bits32(_mm256_cmpeq_epi8(kept, zero));
}

__attribute__((target("avx2"))) inline __m256i Load32(const char* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

// The result at a position where the texts differ or end.
int ResultAt(const char* a, const char* b) {
  int x = LowerSigned(*a), y = LowerSigned(*b);
  return x < y ? -1 : x > y ? 1 : 0;
}

// Lower-cases A to Z of 32 signed bytes: x - 'A' below 26 gets 0x20.
__attribute__((target("avx2"))) inline __m256i Lower32(__m256i x) {
  __m256i shifted = _mm256_add_epi8(x, _mm256_set1_epi8(static_cast<char>(128 - 'A')));
  __m256i upper = _mm256_cmpgt_epi8(_mm256_set1_epi8(static_cast<char>(-128 + 26)), shifted);
  return _mm256_add_epi8(x, _mm256_and_si256(upper, _mm256_set1_epi8(0x20)));
}

// Compares one 32-byte block; returns true, with the result, when the texts
// differ or end in it. The result comes from the block's own comparison
// masks, with no byte read again.
__attribute__((target("avx2"))) inline bool CompareBlock32(const char* a, const char* b,
                                                           int* result) {
  __m256i x = Load32(a);
  __m256i lowerX = Lower32(x), lowerY = Lower32(Load32(b));
  uint32_t same = Bits32(_mm256_cmpeq_epi8(lowerX, lowerY));
  uint32_t stop = ~same | Bits32(_mm256_cmpeq_epi8(x, _mm256_setzero_si256()));
  if (stop == 0) return false;
  uint32_t at = static_cast<uint32_t>(__builtin_ctz(stop));
  uint32_t greater = Bits32(_mm256_cmpgt_epi8(lowerX, lowerY));
  *result = (same >> at) & 1 ? 0 : (greater >> at) & 1 ? 1 : -1;
  return true;
}

// Bytes from p to the next 4 KiB boundary.
size_t RoomInPage(const char* p) {
  return kPageGrain - (reinterpret_cast<uintptr_t>(p) & (kPageGrain - 1));
}

// After the first blocks, runs of 128-byte groups, each of four 32-byte
// blocks reduced to one test: the OR of the blocks' differences, and the
// minimum of a's bytes for its terminator (b's, where a has none, is a
// difference). The exact position is found only when a group stops. Each run ends where the first
// of the texts reaches a 4 KiB boundary, so no block crosses one; the bytes left before it are one
// block that ends there and starts in bytes already compared equal, or, when the run was shorter
// than a block, single bytes.
__attribute__((target("avx2"))) int CompareAvx2(const char* a, const char* b) {
  // Short texts end within a few blocks: the first ones are tested singly,
  // with the result read from the block.
  if (std::min(RoomInPage(a), RoomInPage(b)) >= 128) {
    int result;
    if (CompareBlock32(a, b, &result)) return result;
    if (CompareBlock32(a + 32, b + 32, &result)) return result;
    if (CompareBlock32(a + 64, b + 64, &result)) return result;
    if (CompareBlock32(a + 96, b + 96, &result)) return result;
    a += 128;
    b += 128;
  }
  const __m256i zero = _mm256_setzero_si256();
  for (;;) {
    const size_t room = std::min(RoomInPage(a), RoomInPage(b));
    const char* const runEnd = a + room;
    for (size_t groups = room / 128; groups > 0; --groups, a += 128, b += 128) {
      __m256i x0 = Load32(a), x1 = Load32(a + 32), x2 = Load32(a + 64), x3 = Load32(a + 96);
      __m256i d0 = Difference32(x0, Load32(b)), d1 = Difference32(x1, Load32(b + 32));
      __m256i d2 = Difference32(x2, Load32(b + 64)), d3 = Difference32(x3, Load32(b + 96));
      __m256i low = _mm256_min_epu8(_mm256_min_epu8(x0, x1), _mm256_min_epu8(x2, x3));
      __m256i stop =
          _mm256_or_si256(_mm256_or_si256(_mm256_or_si256(d0, d1), _mm256_or_si256(d2, d3)),
                          _mm256_cmpeq_epi8(low, zero));
      if (_mm256_testz_si256(stop, stop)) continue;
      uint64_t first = StopBits(x0, d0) | StopBits(x1, d1) << 32;
      uint64_t second = StopBits(x2, d2) | StopBits(x3, d3) << 32;
      unsigned at = first != 0 ? static_cast<unsigned>(__builtin_ctzll(first))
                               : 64 + static_cast<unsigned>(__builtin_ctzll(second));
      return ResultAt(a + at, b + at);
    }
    int result;
    for (; runEnd - a >= 32; a += 32, b += 32) {
      if (CompareBlock32(a, b, &result)) return result;
    }
    const int left = static_cast<int>(runEnd - a);
    if (left == 0) continue;
    if (room >= 32) {
      if (CompareBlock32(runEnd - 32, b + left - 32, &result)) return result;
      a = runEnd;
      b += left;
      continue;
    }
    if (CompareBytes(a, b, left, &result)) return result;
  }
}

#endif  // __x86_64__ && !ZEL_PLAIN_LOOPS

using CompareRoutine = int (*)(const char*, const char*);

CompareRoutine ChooseCompare() {
#if defined(__x86_64__) && !defined(ZEL_PLAIN_LOOPS)
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") ? CompareAvx2 : CompareSse2;
#else
  return CompareTail;
#endif
}

// The routine CompareNoCase calls: first one that chooses, then the chosen
// one. Constant-initialised, so a call before dynamic initialisation works.
int ChooseAndCompare(const char* a, const char* b);
std::atomic<CompareRoutine> compareRoutine{ChooseAndCompare};

int ChooseAndCompare(const char* a, const char* b) {
  CompareRoutine chosen = ChooseCompare();
  compareRoutine.store(chosen, std::memory_order_relaxed);
  return chosen(a, b);
}

}  // namespace

// Vector blocks read up to a block's width (with AVX2, a group's) past the
// terminator, but never into the next page; sanitizer and memcheck builds
// define ZEL_PLAIN_LOOPS to take the byte loop instead.
int CompareNoCase(const char* a, const char* b) {
  return compareRoutine.load(std::memory_order_relaxed)(a, b);
}

VELOR_MISC_NAMESPACE_END
