// The instruction-set level of the vector routines: what a request leaves of
// the detected level, and the level in force in this process against what
// the processor itself reports.
#include "misc/internal/cpu_level.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#if defined(__x86_64__)
#include <cpuid.h>
#elif defined(__aarch64__)
#include <sys/auxv.h>
#endif

#include <gtest/gtest.h>

using velor::misc::internal::ChosenCpuLevel;
using velor::misc::internal::CpuLevel;
using velor::misc::internal::RequestedCpuLevel;

namespace {

// Whether the processor (and, for AVX2, the kernel, which must save the
// vector registers' upper halves) can run the routines of the level, as the
// processor's own identification tells: cpuid and xgetbv on x86-64, the
// kernel's hardware capabilities on arm64.
bool ProcessorHas(CpuLevel level) {
  if (level == CpuLevel::kPlain) return true;
#if defined(__x86_64__)
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return false;
  const bool sse2 = (edx & bit_SSE2) != 0;
  const bool ssse3 = sse2 && (ecx & bit_SSSE3) != 0;
  if (level == CpuLevel::kSse2) return sse2;
  if (level == CpuLevel::kSsse3) return ssse3;
  if (level != CpuLevel::kAvx2) return false;
  if (!ssse3 || (ecx & bit_OSXSAVE) == 0 || (ecx & bit_AVX) == 0) return false;
  uint32_t low = 0, high = 0;
  __asm__("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
  if ((low & 0x6) != 0x6) return false;  // the XMM and YMM states enabled
  unsigned leaf7[4] = {};
  if (!__get_cpuid_count(7, 0, &leaf7[0], &leaf7[1], &leaf7[2], &leaf7[3])) return false;
  return (leaf7[1] & bit_AVX2) != 0;
#elif defined(__aarch64__)
  return level == CpuLevel::kNeon && (getauxval(AT_HWCAP) & HWCAP_ASIMD) != 0;
#else
  return false;
#endif
}

// The levels by the names the environment gives them, the highest of each
// architecture first.
const struct {
  const char* name;
  CpuLevel level;
} kNamedLevels[] = {{"avx2", CpuLevel::kAvx2},
                    {"ssse3", CpuLevel::kSsse3},
                    {"sse2", CpuLevel::kSse2},
                    {"neon", CpuLevel::kNeon},
                    {"plain", CpuLevel::kPlain}};

// The highest level this processor reports.
CpuLevel ProcessorLevel() {
  for (const auto& named : kNamedLevels) {
    if (ProcessorHas(named.level)) return named.level;
  }
  return CpuLevel::kPlain;
}

}  // namespace

// A level is honoured when the detected one is it or lies above it on the
// same architecture's chain: Advanced SIMD includes none of the x86 levels.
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
      {CpuLevel::kAvx2, "sse2 ", CpuLevel::kAvx2},  {CpuLevel::kSsse3, "avx2", CpuLevel::kSsse3},
      {CpuLevel::kSsse3, "sse2", CpuLevel::kSse2},  {CpuLevel::kSsse3, "plain", CpuLevel::kPlain},
      {CpuLevel::kSse2, "ssse3", CpuLevel::kSse2},  {CpuLevel::kSse2, "plain", CpuLevel::kPlain},
      {CpuLevel::kSse2, "neon", CpuLevel::kSse2},   {CpuLevel::kNeon, nullptr, CpuLevel::kNeon},
      {CpuLevel::kNeon, "neon", CpuLevel::kNeon},   {CpuLevel::kNeon, "sse2", CpuLevel::kNeon},
      {CpuLevel::kNeon, "ssse3", CpuLevel::kNeon},  {CpuLevel::kNeon, "avx2", CpuLevel::kNeon},
      {CpuLevel::kNeon, "plain", CpuLevel::kPlain}, {CpuLevel::kPlain, "neon", CpuLevel::kPlain},
      {CpuLevel::kPlain, "sse2", CpuLevel::kPlain}, {CpuLevel::kPlain, "plain", CpuLevel::kPlain},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RequestedCpuLevel(c.detected, c.request), c.expected)
        << static_cast<int>(c.detected) << " " << (c.request ? c.request : "(none)");
  }
}

// CTest runs the tests of the vector routines once more at each lower level,
// through the environment (and tools/cpu_models.sh under processor models
// without AVX2 or SSSE3): the level in force is the one asked for where the
// processor reports it, otherwise the highest the processor reports.
TEST(ChosenCpuLevel, IsTheProcessorsOrTheOneAskedFor) {
  const char* request = std::getenv("VELOR_MISC_CPU_LEVEL");
  CpuLevel expected = ProcessorLevel();
  for (const auto& named : kNamedLevels) {
    if (request != nullptr && std::strcmp(request, named.name) == 0 && ProcessorHas(named.level)) {
      expected = named.level;
    }
  }
  EXPECT_EQ(ChosenCpuLevel(), expected) << (request ? request : "(no request)");
}
