// The array swaps with 32-byte shuffles; this file alone is compiled for
// AVX2, and its routines run only where the processor has it.
#include "misc/internal/byte_swap_loop.h"

VELOR_MISC_NAMESPACE_BEGIN
namespace internal {

void SwapInt4Avx2(unsigned char* bytes, size_t count) { SwapVectors<32, 4>(bytes, count); }
void SwapDoubleAvx2(unsigned char* bytes, size_t count) { SwapVectors<32, 8>(bytes, count); }

}  // namespace internal
VELOR_MISC_NAMESPACE_END
