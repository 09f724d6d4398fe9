// The case-insensitive comparison's rule and loops (internal): the byte
// loop, and the block loop written once over the compilers' generic
// vectors. Each file that includes this header gets its own copies
// (anonymous namespace), compiled for that file's instruction set, so no
// copy built for one processor feature can stand in for another's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "misc/version.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

VELOR_MISC_NAMESPACE_BEGIN
namespace internal {

// The case rule's constants for blocks, each 32 bytes of one value: 0x20,
// 128 - 'a' and -128 + 26 (see CaseBits below). They are defined in
// compare_no_case.cpp, out of the block routines' sight, so that these load
// them rather than build each again before every loop.
struct CaseRuleConstants {
  char bit[32];
  char shift[32];
  char limit[32];
};
extern const CaseRuleConstants kCaseRuleConstants __attribute__((visibility("hidden")));

namespace {

// A byte as the comparison sees it: signed, with A to Z lower-cased.
inline int LowerSigned(char c) {
  int value = static_cast<signed char>(c);
  return value >= 'A' && value <= 'Z' ? value + ('a' - 'A') : value;
}

// Compares up to count byte pairs, advancing both texts; returns true, with
// the result, once the texts differ or end.
inline bool CompareBytes(const char*& a, const char*& b, size_t count, int* result) {
  for (size_t i = 0; i < count; ++i, ++a, ++b) {
    const int x = LowerSigned(*a), y = LowerSigned(*b);
    if (x != y || x == 0) {
      *result = (x > y) - (x < y);
      return true;
    }
  }
  return false;
}

// Compares the texts one byte pair at a time to their first difference or
// end.
inline int CompareByBytes(const char* a, const char* b) {
  int result = 0;
  while (!CompareBytes(a, b, 64, &result)) {
  }
  return result;
}

#if defined(__x86_64__)

// kWidth bytes of a text: 16 with SSE2, 32 with AVX2.
template <size_t kWidth>
struct Block {
  typedef unsigned char Bytes __attribute__((vector_size(kWidth)));
  typedef signed char Signed __attribute__((vector_size(kWidth)));
};

template <size_t kWidth>
inline typename Block<kWidth>::Bytes Load(const char* p) {
  typename Block<kWidth>::Bytes v;
  std::memcpy(&v, p, kWidth);
  return v;
}

// The case rule on blocks: 0x20 at each letter of x, 0 elsewhere. A letter
// is a byte whose (x | 0x20) - 'a' is below 26, compared as signed values
// shifted by 128; it and its other case differ in bit 0x20 alone, which is
// set in the lower case.
template <size_t kWidth>
inline typename Block<kWidth>::Bytes CaseBits(typename Block<kWidth>::Bytes x) {
  using Bytes = typename Block<kWidth>::Bytes;
  using Signed = typename Block<kWidth>::Signed;
  const Bytes bit = Load<kWidth>(kCaseRuleConstants.bit);
  const Bytes shift = Load<kWidth>(kCaseRuleConstants.shift);
  const Signed limit = reinterpret_cast<Signed>(Load<kWidth>(kCaseRuleConstants.limit));
  return reinterpret_cast<Bytes>(reinterpret_cast<Signed>((x | bit) + shift) < limit) & bit;
}

// Zero exactly where the bytes of x and y are equal once lower-cased.
template <size_t kWidth>
inline typename Block<kWidth>::Bytes Difference(typename Block<kWidth>::Bytes x,
                                                typename Block<kWidth>::Bytes y) {
  return (x ^ y) & ~CaseBits<kWidth>(x);
}

// The bytewise unsigned minimum of two blocks.
template <size_t kWidth>
inline typename Block<kWidth>::Bytes Min(typename Block<kWidth>::Bytes v,
                                         typename Block<kWidth>::Bytes w) {
  using Bytes = typename Block<kWidth>::Bytes;
  if constexpr (kWidth == 32) {
    return reinterpret_cast<Bytes>(
        _mm256_min_epu8(reinterpret_cast<__m256i>(v), reinterpret_cast<__m256i>(w)));
  } else {
    return reinterpret_cast<Bytes>(
        _mm_min_epu8(reinterpret_cast<__m128i>(v), reinterpret_cast<__m128i>(w)));
  }
}

// One bit per byte of a comparison's mask, the first byte lowest.
template <size_t kWidth, typename Mask>
inline uint32_t Bits(Mask mask) {
  if constexpr (kWidth == 32) {
    return static_cast<uint32_t>(_mm256_movemask_epi8(reinterpret_cast<__m256i>(mask)));
  } else {
    return static_cast<uint32_t>(_mm_movemask_epi8(reinterpret_cast<__m128i>(mask)));
  }
}

// One bit for each byte where the texts stop, the first byte lowest: d
// (their difference) is not zero, or x (a's bytes) is zero; where only b
// ends, they differ. For a group of blocks, x is the minimum of a's blocks
// and d the OR of the differences.
template <size_t kWidth>
inline uint32_t StopBits(typename Block<kWidth>::Bytes x, typename Block<kWidth>::Bytes d) {
  using Bytes = typename Block<kWidth>::Bytes;
  constexpr uint32_t kAll = kWidth == 32 ? ~0u : (1u << kWidth) - 1;
  // 0xFF where the texts go on: equal bytes, and not a's terminator.
  return kAll ^ Bits<kWidth>(reinterpret_cast<Bytes>(d == 0) & ~reinterpret_cast<Bytes>(x == 0));
}

// The result at the first of the stops of the blocks x and y, whose
// difference is d: 0 where the texts end together, otherwise the order of
// the bytes there once lower-cased, read from the blocks.
template <size_t kWidth>
inline int ResultAtStop(typename Block<kWidth>::Bytes x, typename Block<kWidth>::Bytes y,
                        typename Block<kWidth>::Bytes d, uint32_t stops) {
  using Signed = typename Block<kWidth>::Signed;
  const unsigned at = static_cast<unsigned>(__builtin_ctz(stops));
  if ((Bits<kWidth>(d == 0) >> at) & 1) return 0;
  const uint32_t above = Bits<kWidth>(reinterpret_cast<Signed>(x | CaseBits<kWidth>(x)) >
                                      reinterpret_cast<Signed>(y | CaseBits<kWidth>(y)));
  return (above >> at) & 1 ? 1 : -1;
}

// Compares one block of each text; returns true, with the result, when the
// texts stop in it.
template <size_t kWidth>
inline bool CompareBlock(const char* a, const char* b, int* result) {
  const typename Block<kWidth>::Bytes x = Load<kWidth>(a), y = Load<kWidth>(b);
  const typename Block<kWidth>::Bytes d = Difference<kWidth>(x, y);
  const uint32_t stops = StopBits<kWidth>(x, d);
  if (stops == 0) return false;
  *result = ResultAtStop<kWidth>(x, y, d, stops);
  return true;
}

// Compares four blocks one by one; returns true, with the result, when the
// texts stop in them.
template <size_t kWidth>
inline bool CompareFourBlocks(const char* a, const char* b, int* result) {
  return CompareBlock<kWidth>(a, b, result) ||
         CompareBlock<kWidth>(a + kWidth, b + kWidth, result) ||
         CompareBlock<kWidth>(a + 2 * kWidth, b + 2 * kWidth, result) ||
         CompareBlock<kWidth>(a + 3 * kWidth, b + 3 * kWidth, result);
}

// The result in a group of four blocks in which the texts stop, found block
// by block; out of line, so that the group loop keeps its blocks in
// registers.
template <size_t kWidth>
__attribute__((noinline)) int ResultInGroup(const char* a, const char* b) {
  int result = 0;
  CompareFourBlocks<kWidth>(a, b, &result);
  return result;
}

// Whether the texts go on through a group of four blocks, tested at once.
template <size_t kWidth>
inline bool GroupGoesOn(const char* a, const char* b) {
  using Bytes = typename Block<kWidth>::Bytes;
  const Bytes x0 = Load<kWidth>(a), x1 = Load<kWidth>(a + kWidth);
  const Bytes x2 = Load<kWidth>(a + 2 * kWidth), x3 = Load<kWidth>(a + 3 * kWidth);
  const Bytes d0 = Difference<kWidth>(x0, Load<kWidth>(b));
  const Bytes d1 = Difference<kWidth>(x1, Load<kWidth>(b + kWidth));
  const Bytes d2 = Difference<kWidth>(x2, Load<kWidth>(b + 2 * kWidth));
  const Bytes d3 = Difference<kWidth>(x3, Load<kWidth>(b + 3 * kWidth));
  const Bytes low = Min<kWidth>(Min<kWidth>(x0, x1), Min<kWidth>(x2, x3));
  return StopBits<kWidth>(low, (d0 | d1) | (d2 | d3)) == 0;
}

// Compares the texts in blocks of kWidth bytes: the first four singly
// (short texts and early differences end there), then in runs that
// end where the first of the texts reaches a 4 KiB boundary, groups of four
// blocks tested at once, single blocks, and the block that ends at the
// boundary.
// Invariant: every block read ends before the next 4 KiB boundary of both
// texts, or at it starting in bytes already compared equal, so no read
// enters a page that the texts do not reach (page sizes are multiples of
// 4 KiB). All bytes before a block compared equal, so the first stop a
// block shows is the texts' first.
template <size_t kWidth>
int CompareBlocks(const char* a, const char* b) {
  constexpr size_t kGroup = 4 * kWidth;
  int result = 0;
  // The OR of the offsets in the page is at least each of them. (Laid out
  // as the straight path: short texts are the common case.)
  const uintptr_t offsets =
      (reinterpret_cast<uintptr_t>(a) | reinterpret_cast<uintptr_t>(b)) & 4095;
  if (__builtin_expect(offsets <= 4096 - kGroup, 1)) {
    if (CompareFourBlocks<kWidth>(a, b, &result)) return result;
    a += kGroup;
    b += kGroup;
  }
  for (;;) {
    const uintptr_t offsetA = reinterpret_cast<uintptr_t>(a) & 4095;
    const uintptr_t offsetB = reinterpret_cast<uintptr_t>(b) & 4095;
    const size_t room = 4096 - (offsetA > offsetB ? offsetA : offsetB);
    if (room < kWidth) {
      if (CompareBytes(a, b, room, &result)) return result;
      continue;
    }
    const char* const end = a + room;
    for (; static_cast<size_t>(end - a) >= kGroup; a += kGroup, b += kGroup) {
      if (!GroupGoesOn<kWidth>(a, b)) return ResultInGroup<kWidth>(a, b);
    }
    for (; static_cast<size_t>(end - a) >= kWidth; a += kWidth, b += kWidth) {
      if (CompareBlock<kWidth>(a, b, &result)) return result;
    }
    if (a != end) {
      const size_t back = kWidth - static_cast<size_t>(end - a);
      if (CompareBlock<kWidth>(a - back, b - back, &result)) return result;
      b += end - a;
      a = end;
    }
  }
}

#endif  // __x86_64__

}  // namespace

#if defined(__x86_64__)
// The block comparisons with SSE2 and AVX2, each from a file compiled for
// its extension.
int CompareNoCaseSse2(const char* a, const char* b);
int CompareNoCaseAvx2(const char* a, const char* b);
#endif

}  // namespace internal
VELOR_MISC_NAMESPACE_END
