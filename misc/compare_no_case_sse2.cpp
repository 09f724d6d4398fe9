// The case-insensitive comparison in 16-byte blocks, for x86-64's baseline
// SSE2; this file is compiled for it alone.
#include "misc/internal/compare_no_case_blocks.h"

VELOR_MISC_NAMESPACE_BEGIN
namespace internal {

int CompareNoCaseSse2(const char* a, const char* b) { return CompareBlocks<16>(a, b); }

}  // namespace internal
VELOR_MISC_NAMESPACE_END
