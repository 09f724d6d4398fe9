// Fuzz target: a sequence of String operations decoded from the input gives
// the same texts as a std::string model, and a buffer the growth rule says
// is reused never moves.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "misc/misc.h"
#include "tests/oracles/string_model.h"

namespace {

// Reads the input front to back; past its end every read gives 0.
struct Reader {
  const uint8_t* data;
  size_t size;
  size_t at = 0;
  uint8_t Byte() { return at < size ? data[at++] : 0; }
  std::string Text() {
    size_t length = Byte() % 24;
    std::string text;
    while (text.size() < length && at < size) {
      char c = static_cast<char>(Byte());
      if (c != '\0') text += c;
    }
    return text;
  }
  int Count() { return static_cast<int>(Byte()) - 8; }
  size_t Offset(size_t limit) { return Byte() % (limit + 1); }
};

void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Reader in{data, size};
  StringOps ops;
  while (in.at < in.size && ops.model.text().size() < 3000) {
    const char* before = ops.s.Text();
    ops.Apply(in.Byte() % StringOps::kCount, in);
    Check(ops.s.Length() == static_cast<int>(ops.model.text().size()));
    Check(ops.model.text().compare(ops.s.Text()) == 0);
    if (ops.model.reused()) Check(ops.s.Text() == before);
    Check(Compare(ops.s, String(ops.model.text().c_str())) == 0);
  }
  return 0;
}
