// Detection of the processor's instruction-set level, done once for every
// vector routine of the library.
#include "misc/internal/cpu_level.h"

#include <cstdlib>
#include <cstring>

VELOR_MISC_NAMESPACE_BEGIN
namespace internal {

namespace {

// Each level's name (as kCpuLevelVariable gives it) and the level it
// extends; the plain loops extend none and stand for themselves there.
struct Level {
  CpuLevel level;
  const char* name;
  CpuLevel extends;
};
constexpr Level kLevels[] = {{CpuLevel::kPlain, "plain", CpuLevel::kPlain},
                             {CpuLevel::kSse2, "sse2", CpuLevel::kPlain},
                             {CpuLevel::kSsse3, "ssse3", CpuLevel::kSse2},
                             {CpuLevel::kAvx2, "avx2", CpuLevel::kSsse3},
                             {CpuLevel::kNeon, "neon", CpuLevel::kPlain}};

const Level& Find(CpuLevel level) {
  for (const Level& known : kLevels) {
    if (known.level == level) return known;
  }
  return kLevels[0];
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
  for (const Level& named : kLevels) {
    if (std::strcmp(request, named.name) != 0) continue;
    for (CpuLevel level = detected;; level = Find(level).extends) {
      if (level == named.level) return named.level;
      if (level == CpuLevel::kPlain) return detected;
    }
  }
  return detected;
}

}  // namespace internal
VELOR_MISC_NAMESPACE_END
