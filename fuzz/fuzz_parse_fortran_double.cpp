// Fuzz target: ParseFortranDouble is bit-identical to strtod of the accepted
// prefix (d and D read as e), never changes its text and never reads past
// the terminator (the text lies in a heap block of exactly its size); the
// checked reading gives the same value, and ends where strtod ends (before
// the x of a hexadecimal form, which is not read).
#include <locale.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "misc/misc.h"
#include "tests/oracles/reference_loops.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::unique_ptr<char[]> text(new char[size + 1]);
  std::memcpy(text.get(), data, size);
  text[size] = '\0';
  std::unique_ptr<char[]> before(new char[size + 1]);
  std::memcpy(before.get(), text.get(), size + 1);

  double fast = ParseFortranDouble(text.get());
  double plain = ParseFortranDoublePlain(text.get());
  uint64_t a, b;
  std::memcpy(&a, &fast, 8);
  std::memcpy(&b, &plain, 8);
  if (a != b) std::abort();
  if (std::memcmp(text.get(), before.get(), size + 1) != 0) std::abort();

  FortranDoubleResult checked = ParseFortranDoubleChecked(text.get());
  std::memcpy(&b, &checked.value, 8);
  if (a != b) std::abort();
  std::string copy(text.get());
  for (char& c : copy) {
    if (c == 'd' || c == 'D') c = 'e';
  }
  size_t at = copy.find_first_not_of(" \t\n\v\f\r");
  if (at != std::string::npos && (copy[at] == '+' || copy[at] == '-')) ++at;
  static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  char* end = nullptr;
  strtod_l(copy.c_str(), &end, c);
  size_t expected = static_cast<size_t>(end - copy.c_str());
  bool alphabetic = at < copy.size() && copy[at] != '.' && (copy[at] < '0' || copy[at] > '9');
  if (expected == 0 || alphabetic) expected = 0;  // no number, infinity or not-a-number
  if (expected > at + 1 && copy[at] == '0' && (copy[at + 1] == 'x' || copy[at + 1] == 'X')) {
    expected = at + 1;
  }
  if (checked.read != (expected != 0)) std::abort();
  if (static_cast<size_t>(checked.end - text.get()) != expected) std::abort();
  return 0;
}
