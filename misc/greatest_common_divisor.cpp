// Greatest common divisor by Euclid's remainder loop.
#include "misc/greatest_common_divisor.h"

int GreatestCommonDivisor(int a, int b) {
  int r = a % b;
  while (r > 0) {
    a = b;
    b = r;
    r = a % b;
  }
  return b;
}
