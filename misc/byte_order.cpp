// Byte-order reversal. The array swaps pick, once, the widest vector
// shuffle the processor has (AVX2, else SSSE3, else plain 64-bit swaps).
#include "misc/byte_order.h"
#include "misc/internal/reference_loops.h"

#include <immintrin.h>

#include <cstddef>
#include <cstring>

namespace {

uint64_t Bswap64(uint64_t value) { return __builtin_bswap64(value); }

// Reverses the bytes of each 4- or 8-byte item of a run of bytes. In the
// vector versions a shuffle mask names the byte order within 16-byte lanes.
template <int kItemSize>
void SwapScalar(unsigned char* bytes, size_t items) {
  for (size_t i = 0; i < items; ++i) {
    unsigned char* item = bytes + i * kItemSize;
    if (kItemSize == 8) {
      uint64_t value;
      std::memcpy(&value, item, 8);
      value = Bswap64(value);
      std::memcpy(item, &value, 8);
    } else {
      uint32_t value;
      std::memcpy(&value, item, 4);
      value = __builtin_bswap32(value);
      std::memcpy(item, &value, 4);
    }
  }
}

template <int kItemSize>
__attribute__((target("ssse3"))) void SwapSsse3(unsigned char* bytes, size_t items) {
  const __m128i mask = kItemSize == 8
                           ? _mm_set_epi8(8, 9, 10, 11, 12, 13, 14, 15, 0, 1, 2, 3, 4, 5, 6, 7)
                           : _mm_set_epi8(12, 13, 14, 15, 8, 9, 10, 11, 4, 5, 6, 7, 0, 1, 2, 3);
  size_t total = items * kItemSize;
  size_t done = 0;
  for (; done + 64 <= total; done += 64) {
    __m128i* p = reinterpret_cast<__m128i*>(bytes + done);
    __m128i a = _mm_loadu_si128(p), b = _mm_loadu_si128(p + 1);
    __m128i c = _mm_loadu_si128(p + 2), d = _mm_loadu_si128(p + 3);
    _mm_storeu_si128(p, _mm_shuffle_epi8(a, mask));
    _mm_storeu_si128(p + 1, _mm_shuffle_epi8(b, mask));
    _mm_storeu_si128(p + 2, _mm_shuffle_epi8(c, mask));
    _mm_storeu_si128(p + 3, _mm_shuffle_epi8(d, mask));
  }
  for (; done + 16 <= total; done += 16) {
    __m128i* p = reinterpret_cast<__m128i*>(bytes + done);
    _mm_storeu_si128(p, _mm_shuffle_epi8(_mm_loadu_si128(p), mask));
  }
  SwapScalar<kItemSize>(bytes + done, (total - done) / kItemSize);
}

template <int kItemSize>
__attribute__((target("avx2"))) void SwapAvx2(unsigned char* bytes, size_t items) {
  const __m256i mask =
      kItemSize == 8
          ? _mm256_set_epi8(8, 9, 10, 11, 12, 13, 14, 15, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10,
                            11, 12, 13, 14, 15, 0, 1, 2, 3, 4, 5, 6, 7)
          : _mm256_set_epi8(12, 13, 14, 15, 8, 9, 10, 11, 4, 5, 6, 7, 0, 1, 2, 3, 12, 13, 14,
                            15, 8, 9, 10, 11, 4, 5, 6, 7, 0, 1, 2, 3);
  size_t total = items * kItemSize;
  size_t done = 0;
  for (; done + 128 <= total; done += 128) {
    __m256i* p = reinterpret_cast<__m256i*>(bytes + done);
    __m256i a = _mm256_loadu_si256(p), b = _mm256_loadu_si256(p + 1);
    __m256i c = _mm256_loadu_si256(p + 2), d = _mm256_loadu_si256(p + 3);
    _mm256_storeu_si256(p, _mm256_shuffle_epi8(a, mask));
    _mm256_storeu_si256(p + 1, _mm256_shuffle_epi8(b, mask));
    _mm256_storeu_si256(p + 2, _mm256_shuffle_epi8(c, mask));
    _mm256_storeu_si256(p + 3, _mm256_shuffle_epi8(d, mask));
  }
  for (; done + 32 <= total; done += 32) {
    __m256i* p = reinterpret_cast<__m256i*>(bytes + done);
    _mm256_storeu_si256(p, _mm256_shuffle_epi8(_mm256_loadu_si256(p), mask));
  }
  SwapScalar<kItemSize>(bytes + done, (total - done) / kItemSize);
}

using SwapRoutine = void (*)(unsigned char*, size_t);

template <int kItemSize>
SwapRoutine ChooseSwap() {
#ifdef ZEL_PLAIN_LOOPS
  return SwapScalar<kItemSize>;
#else
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx2")) return SwapAvx2<kItemSize>;
  if (__builtin_cpu_supports("ssse3")) return SwapSsse3<kItemSize>;
  return SwapScalar<kItemSize>;
#endif
}

}  // namespace

int32_t SwapInt4(int32_t value) {
  return static_cast<int32_t>(__builtin_bswap32(static_cast<uint32_t>(value)));
}

double SwapDouble(double value) {
  uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  bits = Bswap64(bits);
  std::memcpy(&value, &bits, sizeof bits);
  return value;
}

// The routine is chosen on first use, so that a call made by another file's
// static initialisation works too.
void SwapInt4Array(int32_t* items, int count) {
  static const SwapRoutine swap4 = ChooseSwap<4>();
  if (count > 0) swap4(reinterpret_cast<unsigned char*>(items), static_cast<size_t>(count));
}

void SwapDoubleArray(double* items, int count) {
  static const SwapRoutine swap8 = ChooseSwap<8>();
  if (count > 0) swap8(reinterpret_cast<unsigned char*>(items), static_cast<size_t>(count));
}

// Items may lie at any address (inside a byte buffer read from a file), so
// they are moved with memcpy rather than loaded as integers.
void SwapInt4ArrayPlain(int32_t* items, int count) {
  unsigned char* bytes = reinterpret_cast<unsigned char*>(items);
  for (int i = 0; i < count; ++i) {
    int32_t value;
    std::memcpy(&value, bytes + 4 * i, 4);
    value = SwapInt4(value);
    std::memcpy(bytes + 4 * i, &value, 4);
  }
}

void SwapDoubleArrayPlain(double* items, int count) {
  for (int i = 0; i < count; ++i) {
    unsigned char* item = reinterpret_cast<unsigned char*>(items + i);
    for (int j = 0; j < 4; ++j) {
      unsigned char byte = item[j];
      item[j] = item[7 - j];
      item[7 - j] = byte;
    }
  }
}

void SwapPairs(char* bytes, int count) {
  for (int k = 0; k + 1 < count; k += 2) {
    char byte = bytes[k];
    bytes[k] = bytes[k + 1];
    bytes[k + 1] = byte;
  }
}

void ReverseBlocks(char* bytes, int size, int count) {
  if (size < 2) return;
  for (int block = 0; block < count; ++block) {
    char* first = bytes + static_cast<std::ptrdiff_t>(block) * size;
    for (int i = 0; i < size / 2; ++i) {
      char byte = first[i];
      first[i] = first[size - 1 - i];
      first[size - 1 - i] = byte;
    }
  }
}
