// Detection of the processor's instruction-set level, done once for every
// vector routine of the library.
#include "misc/internal/cpu_level.h"

#include <cstdlib>
#include <cstring>

VELOR_MISC_NAMESPACE_BEGIN
namespace internal {

namespace {

// The highest level the processor has.
CpuLevel DetectCpuLevel() {
#if defined(__x86_64__)
  __builtin_cpu_init();  // the first call may come before libgcc's constructor
  if (__builtin_cpu_supports("avx2")) return CpuLevel::kAvx2;
  if (__builtin_cpu_supports("ssse3")) return CpuLevel::kSsse3;
  return CpuLevel::kSse2;
#elif defined(__aarch64__)
  return CpuLevel::kNeon;
#else
  return CpuLevel::kPlain;
#endif
}

}  // namespace

CpuLevel ChosenCpuLevel() {
  static const CpuLevel level = RequestedCpuLevel(DetectCpuLevel(), std::getenv(kCpuLevelVariable));
  return level;
}

CpuLevel RequestedCpuLevel(CpuLevel detected, const char* request) {
  if (request == nullptr) return detected;
  struct Name {
    const char* text;
    CpuLevel level;
  } const names[] = {{"plain", CpuLevel::kPlain},
                     {"sse2", CpuLevel::kSse2},
                     {"ssse3", CpuLevel::kSsse3},
                     {"avx2", CpuLevel::kAvx2},
                     {"neon", CpuLevel::kNeon}};
  for (const Name& name : names) {
    if (std::strcmp(request, name.text) != 0) continue;
    // The x86 levels include those below them; Advanced SIMD only itself.
    bool x86 = detected >= CpuLevel::kSse2 && detected <= CpuLevel::kAvx2;
    bool included = name.level == CpuLevel::kPlain || name.level == detected ||
                    (x86 && name.level >= CpuLevel::kSse2 && name.level <= detected);
    return included ? name.level : detected;
  }
  return detected;
}

}  // namespace internal
VELOR_MISC_NAMESPACE_END
