// The array swaps with 16-byte shuffles; this file alone is compiled for
// SSSE3, and its routines run only where the processor has it.
#include "misc/internal/byte_swap_loop.h"

VELOR_MISC_NAMESPACE_BEGIN
namespace internal {

void SwapInt4Ssse3(unsigned char* bytes, size_t count) { SwapVectors<16, 4>(bytes, count); }
void SwapDoubleSsse3(unsigned char* bytes, size_t count) { SwapVectors<16, 8>(bytes, count); }

}  // namespace internal
VELOR_MISC_NAMESPACE_END
