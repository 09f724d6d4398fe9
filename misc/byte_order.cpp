// Byte-order reversal. The array swaps pick, once, the widest vector
// shuffle of the chosen instruction-set level.
#include "misc/byte_order.h"

#include <cstddef>
#include <cstring>

#include "misc/internal/byte_swap_loop.h"
#include "misc/internal/cpu_level.h"

VELOR_MISC_NAMESPACE_BEGIN
using namespace internal;  // the library's own internals

namespace {

using SwapRoutine = void (*)(unsigned char*, size_t);

// Picks the widest byte shuffle of the level: on x86 AVX2 or SSSE3, on
// arm64 the 16-byte shuffle of its baseline vector unit, else one item at a
// time.
template <int kItemSize>
SwapRoutine ChooseSwap() {
  switch (ChosenCpuLevel()) {
#if defined(__x86_64__)
    case CpuLevel::kAvx2:
      return kItemSize == 8 ? SwapDoubleAvx2 : SwapInt4Avx2;
    case CpuLevel::kSsse3:
      return kItemSize == 8 ? SwapDoubleSsse3 : SwapInt4Ssse3;
#elif defined(__aarch64__)
    case CpuLevel::kNeon:
      return SwapVectors<16, kItemSize>;
#endif
    default:
      return SwapScalar<kItemSize>;
  }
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

void SwapInt4Array(int32_t* items, int count) {
  if (count <= 0) return;
  LevelDispatch<SwapRoutine>::By<ChooseSwap<4>>::Call(reinterpret_cast<unsigned char*>(items),
                                                      static_cast<size_t>(count));
}

void SwapDoubleArray(double* items, int count) {
  if (count <= 0) return;
  LevelDispatch<SwapRoutine>::By<ChooseSwap<8>>::Call(reinterpret_cast<unsigned char*>(items),
                                                      static_cast<size_t>(count));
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
