// Detection of the processor's instruction-set level, done once for every
// vector routine of the library.
#include "misc/internal/cpu_level.h"

#include <cstdlib>
#include <cstring>

VELOR_MISC_NAMESPACE_BEGIN
namespace internal {

namespace {

// The levels by the names kCpuLevelVariable gives them.
struct Name {
  const char* text;
  CpuLevel level;
};
constexpr Name kNames[] = {{"plain", CpuLevel::kPlain},
                           {"sse2", CpuLevel::kSse2},
                           {"ssse3", CpuLevel::kSsse3},
                           {"avx2", CpuLevel::kAvx2},
                           {"neon", CpuLevel::kNeon}};

// The level that level extends: SSE2 and Advanced SIMD extend the plain
// loops, which extend none (they stand for themselves here).
constexpr CpuLevel Extended(CpuLevel level) {
  switch (level) {
    case CpuLevel::kSsse3:
      return CpuLevel::kSse2;
    case CpuLevel::kAvx2:
      return CpuLevel::kSsse3;
    default:
      return CpuLevel::kPlain;
  }
}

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
  for (const Name& name : kNames) {
    if (std::strcmp(request, name.text) != 0) continue;
    for (CpuLevel level = detected;; level = Extended(level)) {
      if (level == name.level) return name.level;
      if (level == CpuLevel::kPlain) return detected;
    }
  }
  return detected;
}

}  // namespace internal
VELOR_MISC_NAMESPACE_END
