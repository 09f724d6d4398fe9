// The seeded uniform random number generator.
#include "misc/uniform_random.h"

#include "misc/interp_clock.h"

VELOR_MISC_NAMESPACE_BEGIN

namespace {

bool needsSeeding = true;
uint32_t generatorState = 0;

uint32_t Draw() {
  generatorState = generatorState * 214013u + 2531011u;
  return (generatorState >> 16) & 0x7FFFu;
}

}  // namespace

// Uses the process-wide generator state and needs-seeding flag.
double UniformRandom(uint32_t seed) {
  if (seed != 0 || needsSeeding) {
    if (seed == 0) seed = static_cast<uint32_t>(ClockClicks());
    generatorState = seed;
    needsSeeding = false;
    for (int i = 0; i < 100; ++i) Draw();
  }
  return Draw() / 32767.0;
}

VELOR_MISC_NAMESPACE_END
