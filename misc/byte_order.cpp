// Byte-order reversal. The array swaps pick, once, the widest vector
// shuffle the processor has (AVX2, else SSSE3, else plain 64-bit swaps).
#include "misc/byte_order.h"

#include <cstddef>
#include <cstring>

#include "misc/internal/byte_swap_loop.h"

VELOR_MISC_NAMESPACE_BEGIN
using namespace internal;  // the library's own internals

namespace {

using SwapRoutine = void (*)(unsigned char*, size_t);

// Picks the widest byte shuffle the processor has: on x86 AVX2, SSSE3, else
// one item at a time; on arm64 the 16-byte shuffle of its baseline vector
// unit; elsewhere, and in the plain-loop builds, one item at a time.
template <int kItemSize>
SwapRoutine ChooseSwap() {
#if defined(ZEL_PLAIN_LOOPS)
#elif defined(__x86_64__)
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx2")) return kItemSize == 8 ? SwapDoubleAvx2 : SwapInt4Avx2;
  if (__builtin_cpu_supports("ssse3")) return kItemSize == 8 ? SwapDoubleSsse3 : SwapInt4Ssse3;
#elif defined(__aarch64__)
  return SwapVectors<16, kItemSize>;
#endif
  return SwapScalar<kItemSize>;
}

}  // namespace

int32_t SwapInt4(int32_t value) {
  return static_cast<int32_t>(__builtin_bswap32(static_cast<uint32_t>(value)));
}

double SwapDouble(double value) {
  uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  bits = __builtin_bswap64(bits);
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

VELOR_MISC_NAMESPACE_END
