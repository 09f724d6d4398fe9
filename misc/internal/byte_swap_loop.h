// The byte-reversal loop of the array swaps (internal), written once over
// the compilers' generic vectors. Each file that includes this header gets
// its own copies (anonymous namespace), compiled for that file's
// instruction set, so no copy built for one processor feature can stand in
// for another's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

#include "misc/version.h"

VELOR_MISC_NAMESPACE_BEGIN
namespace internal {

namespace {

// Reverses the bytes of each 4- or 8-byte item of a run of bytes, one item
// at a time; items may lie at any address.
template <int kItemSize>
void SwapScalar(unsigned char* bytes, size_t items) {
  for (size_t i = 0; i < items; ++i) {
    unsigned char* item = bytes + i * kItemSize;
    if (kItemSize == 8) {
      uint64_t value;
      std::memcpy(&value, item, 8);
      value = __builtin_bswap64(value);
      std::memcpy(item, &value, 8);
    } else {
      uint32_t value;
      std::memcpy(&value, item, 4);
      value = __builtin_bswap32(value);
      std::memcpy(item, &value, 4);
    }
  }
}

template <size_t kWidth>
struct ByteVector {
  typedef unsigned char Type __attribute__((vector_size(kWidth)));
};

// Reverses each kItemSize-byte item of the vector: byte i takes byte
// i - i % k + (k - 1 - i % k).
template <int kItemSize, size_t kWidth, size_t... kIndex>
typename ByteVector<kWidth>::Type ReverseItems(typename ByteVector<kWidth>::Type v,
                                               std::index_sequence<kIndex...>) {
  return __builtin_shufflevector(
      v, v, (kIndex - kIndex % kItemSize + (kItemSize - 1 - kIndex % kItemSize))...);
}

template <size_t kWidth>
typename ByteVector<kWidth>::Type LoadVector(const unsigned char* p) {
  typename ByteVector<kWidth>::Type v;
  std::memcpy(&v, p, kWidth);
  return v;
}

// Stores the vector at p with each item's bytes reversed; p may be unaligned.
template <int kItemSize, size_t kWidth>
void StoreReversed(unsigned char* p, typename ByteVector<kWidth>::Type v) {
  v = ReverseItems<kItemSize, kWidth>(v, std::make_index_sequence<kWidth>());
  std::memcpy(p, &v, kWidth);
}

// Swaps whole vectors of kWidth bytes, four at a time while they last (all
// four loaded before any is stored, so the loads need not wait on stores to
// possibly the same bytes), then the items left one by one.
template <size_t kWidth, int kItemSize>
void SwapVectors(unsigned char* bytes, size_t items) {
  size_t total = items * kItemSize;
  size_t done = 0;
  for (; done + 4 * kWidth <= total; done += 4 * kWidth) {
    unsigned char* p = bytes + done;
    auto a = LoadVector<kWidth>(p), b = LoadVector<kWidth>(p + kWidth);
    auto c = LoadVector<kWidth>(p + 2 * kWidth), d = LoadVector<kWidth>(p + 3 * kWidth);
    StoreReversed<kItemSize, kWidth>(p, a);
    StoreReversed<kItemSize, kWidth>(p + kWidth, b);
    StoreReversed<kItemSize, kWidth>(p + 2 * kWidth, c);
    StoreReversed<kItemSize, kWidth>(p + 3 * kWidth, d);
  }
  for (; done + kWidth <= total; done += kWidth) {
    StoreReversed<kItemSize, kWidth>(bytes + done, LoadVector<kWidth>(bytes + done));
  }
  SwapScalar<kItemSize>(bytes + done, (total - done) / kItemSize);
}

}  // namespace

// The array swaps with AVX2 (32-byte) and SSSE3 (16-byte) shuffles, over
// count items; x86 only, each from a file compiled for its extension.
void SwapInt4Avx2(unsigned char* bytes, size_t count);
void SwapDoubleAvx2(unsigned char* bytes, size_t count);
void SwapInt4Ssse3(unsigned char* bytes, size_t count);
void SwapDoubleSsse3(unsigned char* bytes, size_t count);

}  // namespace internal
VELOR_MISC_NAMESPACE_END
