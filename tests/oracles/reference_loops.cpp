// The reference loops, sharing no code with the library they check.
#include "tests/oracles/reference_loops.h"

#include <locale.h>

#include <cstdlib>
#include <string>

namespace {

// Plain loops over bytes and characters that give reference results for byte swapping, case-blind
// comparison and Fortran number reading. Both array swaps go through ReverseEach, which exchanges
// bytes from the ends inward. The number reader rewrites exponents, screens the prefix, then
// leaves conversion to strtod_l.
void ReverseEach(unsigned char* bytes, int size, int count) {
  for (int i = 0; i < count; ++i) {
    unsigned char* item = bytes + static_cast<long>(i) * size;
    for (int j = 0; j < size / 2; ++j) {
      unsigned char byte = item[j];
      item[j] = item[size - 1 - j];
      item[size - 1 - j] = byte;
    }
  }
}

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

}  // namespace

void SwapInt4ArrayPlain(int32_t* items, int count) {
  ReverseEach(reinterpret_cast<unsigned char*>(items), 4, count);
}

void SwapDoubleArrayPlain(double* items, int count) {
  ReverseEach(reinterpret_cast<unsigned char*>(items), 8, count);
}

int CompareNoCasePlain(const char* a, const char* b) {
  for (;; ++a, ++b) {
    // The cast fixes the sign whatever plain char is, so byte 0xE9 counts as -23 and sorts before
    // 'A'.
    int x = static_cast<signed char>(*a), y = static_cast<signed char>(*b);
    if (x >= 'A' && x <= 'Z') x += 'a' - 'A';
    if (y >= 'A' && y <= 'Z') y += 'a' - 'A';
    if (x != y) return x < y ? -1 : 1;
    if (x == 0) return 0;
  }
}

double ParseFortranDoublePlain(const char* text) {
  std::string copy(text);
  for (char& c : copy) {
    if (c == 'd' || c == 'D') c = 'e';
  }
  size_t at = 0;
  while (IsBlank(copy[at])) ++at;
  bool negative = copy[at] == '-';
  if (copy[at] == '+' || copy[at] == '-') ++at;
  // strtod would read 0x1A as 26, so this stops at the zero and keeps its sign.
  if (copy[at] == '0' && (copy[at + 1] == 'x' || copy[at + 1] == 'X')) return negative ? -0.0 : 0.0;
  if (copy[at] != '.' && (copy[at] < '0' || copy[at] > '9')) return 0.0;  // inf, nan or nothing
  // Made once, on the first call that gets here, and kept for later ones.
  static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  char* end = nullptr;
  double value = strtod_l(copy.c_str(), &end, c);
  return end == copy.c_str() ? 0.0 : value;
}
