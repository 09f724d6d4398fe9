// The instruction-set level that the library's vector routines are chosen
// by (internal): detected once, and lowered on request for testing.
#pragma once

#include <atomic>

#include "misc/version.h"

VELOR_MISC_NAMESPACE_BEGIN
namespace internal {

// The levels of the vector routines. Each level but the plain loops extends
// one other, and a processor with a level has every level that level
// extends; so the levels form one chain for each architecture, all starting
// at the plain loops:
//   x86-64:    plain < SSE2 (its baseline) < SSSE3 < AVX2
//   arm64:     plain < Advanced SIMD (its baseline, kNeon)
//   elsewhere: plain
// The enumerators' order says nothing across chains: kNeon includes none of
// the x86 levels.
enum class CpuLevel { kPlain, kSse2, kSsse3, kAvx2, kNeon };

// The environment variable that lowers the level, a testing aid: plain,
// sse2, ssse3, avx2 or neon. A level that the detected one does not include
// (one the processor lacks, or of another architecture), or a name not
// known, leaves the detected level.
constexpr const char kCpuLevelVariable[] = "VELOR_MISC_CPU_LEVEL";

// Returns the level the vector routines take: the highest the processor
// has, or the lower one that kCpuLevelVariable names. Detected, and the
// variable read, once, on the first call; any thread.
CpuLevel ChosenCpuLevel();

// Returns the level that request (the variable's value, or null) leaves of
// the detected one: the level named, where the detected one is it or
// extends it, otherwise the detected one.
CpuLevel RequestedCpuLevel(CpuLevel detected, const char* request);

// The one way a vector routine is picked: LevelDispatch<Routine>::By<kChoose>
// calls, through Call, the routine that kChoose returns for the chosen
// level. Its pointer is constant-initialised to a stand-in that picks,
// stores and calls the routine, so a call made by another file's static
// initialisation works too, and every later call is one indirect jump.
template <typename Routine>
struct LevelDispatch;

template <typename Result, typename... Args>
struct LevelDispatch<Result (*)(Args...)> {
  template <Result (*(*kChoose)())(Args...)>
  struct By {
    static Result Call(Args... args) { return routine.load(std::memory_order_relaxed)(args...); }

   private:
    static Result First(Args... args) {
      Result (*chosen)(Args...) = kChoose();
      routine.store(chosen, std::memory_order_relaxed);
      return chosen(args...);
    }
    static inline std::atomic<Result (*)(Args...)> routine{First};
  };
};

}  // namespace internal
VELOR_MISC_NAMESPACE_END
