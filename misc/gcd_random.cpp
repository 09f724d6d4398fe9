// Greatest common divisor and the seeded uniform random number.
#include "misc/interp_services.h"
#include "misc/numeric.h"

namespace {

bool needsSeeding = true;
uint32_t generatorState = 0;

uint32_t Draw() {
  generatorState = generatorState * 214013u + 2531011u;
  return (generatorState >> 16) & 0x7FFFu;
}

}  // namespace

int GreatestCommonDivisor(int a, int b) {
  int r = a % b;
  while (r > 0) {
    a = b;
    b = r;
    r = a % b;
  }
  return b;
}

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
