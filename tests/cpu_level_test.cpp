// The instruction-set level of the vector routines: what a request leaves of
// the detected level, and the level in force in this process.
#include "misc/internal/cpu_level.h"

#include <cstdlib>
#include <cstring>

#include <gtest/gtest.h>

using velor::misc::internal::ChosenCpuLevel;
using velor::misc::internal::CpuLevel;
using velor::misc::internal::RequestedCpuLevel;

namespace {

// The highest level of this processor, from the compiler's own probe.
CpuLevel ProcessorLevel() {
#if defined(__x86_64__)
  if (__builtin_cpu_supports("avx2")) return CpuLevel::kAvx2;
  return __builtin_cpu_supports("ssse3") ? CpuLevel::kSsse3 : CpuLevel::kSse2;
#elif defined(__aarch64__)
  return CpuLevel::kNeon;
#else
  return CpuLevel::kPlain;
#endif
}

}  // namespace

TEST(RequestedCpuLevel, NamesOnlyLevelsTheProcessorHas) {
  struct Case {
    CpuLevel detected;
    const char* request;
    CpuLevel expected;
  } cases[] = {
      {CpuLevel::kAvx2, nullptr, CpuLevel::kAvx2},  {CpuLevel::kAvx2, "plain", CpuLevel::kPlain},
      {CpuLevel::kAvx2, "sse2", CpuLevel::kSse2},   {CpuLevel::kAvx2, "ssse3", CpuLevel::kSsse3},
      {CpuLevel::kAvx2, "avx2", CpuLevel::kAvx2},   {CpuLevel::kAvx2, "neon", CpuLevel::kAvx2},
      {CpuLevel::kAvx2, "AVX2", CpuLevel::kAvx2},   {CpuLevel::kAvx2, "", CpuLevel::kAvx2},
      {CpuLevel::kSsse3, "avx2", CpuLevel::kSsse3}, {CpuLevel::kSsse3, "sse2", CpuLevel::kSse2},
      {CpuLevel::kSse2, "ssse3", CpuLevel::kSse2},  {CpuLevel::kSse2, "plain", CpuLevel::kPlain},
      {CpuLevel::kNeon, "sse2", CpuLevel::kNeon},   {CpuLevel::kNeon, "avx2", CpuLevel::kNeon},
      {CpuLevel::kNeon, "plain", CpuLevel::kPlain}, {CpuLevel::kPlain, "neon", CpuLevel::kPlain},
      {CpuLevel::kPlain, "sse2", CpuLevel::kPlain},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RequestedCpuLevel(c.detected, c.request), c.expected)
        << static_cast<int>(c.detected) << " " << (c.request ? c.request : "(none)");
  }
}

// CTest runs the tests of the vector routines once at each level below the
// processor's, through the environment; this test shows that the level
// asked for is the one in force.
TEST(ChosenCpuLevel, IsTheLevelTheEnvironmentAsksFor) {
  const CpuLevel processor = ProcessorLevel();
  const char* request = std::getenv("VELOR_MISC_CPU_LEVEL");
  CpuLevel expected = processor;
  if (request != nullptr) {
    const struct {
      const char* name;
      CpuLevel level;
    } lower[] = {{"plain", CpuLevel::kPlain},
                 {"sse2", CpuLevel::kSse2},
                 {"ssse3", CpuLevel::kSsse3},
                 {"neon", CpuLevel::kNeon}};
    for (const auto& level : lower) {
      if (std::strcmp(request, level.name) == 0) expected = level.level;
    }
    if (expected > processor && processor != CpuLevel::kNeon) expected = processor;
  }
  EXPECT_EQ(ChosenCpuLevel(), expected) << (request ? request : "(no request)");
  EXPECT_EQ(ChosenCpuLevel(), ChosenCpuLevel());
}
