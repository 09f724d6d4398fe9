// Fuzz target: ParseFortranDouble is bit-identical to strtod of the accepted
// prefix (d and D read as e), never changes its text and never reads past
// the terminator (the text lies in a heap block of exactly its size).
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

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
  return 0;
}
