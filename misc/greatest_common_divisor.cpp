// Greatest common divisor by Euclid's remainder loop.
#include "misc/greatest_common_divisor.h"

VELOR_MISC_NAMESPACE_BEGIN

int GreatestCommonDivisor(int a, int b) {
  int r = a % b;
  while (r > 0) {
    a = b;
    b = r;
    r = a % b;
  }
  return b;
}

VELOR_MISC_NAMESPACE_END
