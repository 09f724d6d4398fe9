// The case-insensitive comparison in 32-byte blocks; this file alone is
// compiled for AVX2, and its routine runs only where the processor has it.
#include "misc/internal/compare_no_case_blocks.h"

VELOR_MISC_NAMESPACE_BEGIN
namespace internal {

int CompareNoCaseAvx2(const char* a, const char* b) { return CompareBlocks<32>(a, b); }

}  // namespace internal
VELOR_MISC_NAMESPACE_END
