// Case-insensitive comparison of texts as signed bytes: the block routine
// of the chosen instruction-set level, or the byte loop.
#include "misc/compare_no_case.h"

#include "misc/internal/compare_no_case_blocks.h"
#include "misc/internal/cpu_level.h"

VELOR_MISC_NAMESPACE_BEGIN
using namespace internal;  // the library's own internals

namespace internal {

namespace {

constexpr CaseRuleConstants MakeCaseRuleConstants() {
  CaseRuleConstants constants{};
  for (int i = 0; i < 32; ++i) {
    constants.bit[i] = 0x20;
    constants.shift[i] = static_cast<char>(128 - 'a');
    constants.limit[i] = static_cast<char>(-128 + 26);
  }
  return constants;
}

}  // namespace

alignas(32) extern const CaseRuleConstants kCaseRuleConstants = MakeCaseRuleConstants();

}  // namespace internal

namespace {

using CompareRoutine = int (*)(const char*, const char*);

CompareRoutine ChooseCompare() {
  switch (ChosenCpuLevel()) {
#if defined(__x86_64__)
    case CpuLevel::kAvx2:
      return CompareNoCaseAvx2;
    case CpuLevel::kSse2:
    case CpuLevel::kSsse3:
      return CompareNoCaseSse2;
#endif
    default:
      return CompareByBytes;
  }
}

}  // namespace

int CompareNoCase(const char* a, const char* b) {
  return LevelDispatch<CompareRoutine>::By<ChooseCompare>::Call(a, b);
}

VELOR_MISC_NAMESPACE_END
