// Fuzz target: a sequence of String operations decoded from the input gives
// the same texts as a std::string model, and a buffer the growth rule says
// is reused never moves.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "misc/misc.h"
#include "tests/support/string_model.h"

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
};

void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Reader in{data, size};
  String s;
  StringModel model;
  String other;
  std::string otherText;
  while (in.at < in.size && model.text().size() < 3000) {
    const char* before = s.Text();
    uint8_t op = in.Byte() % 13;
    switch (op) {
      case 0: {
        std::string t = in.Text();
        s = t.c_str();
        model.Assign(t);
        break;
      }
      case 1:
        s = other;
        model.Assign(otherText);
        break;
      case 2: {
        std::string t = in.Text();
        int count = static_cast<int>(in.Byte()) - 8;
        s.Append(t.c_str(), count);
        model.Append(t, count);
        break;
      }
      case 3: {
        size_t offset = in.Byte() % (model.text().size() + 1);
        int count = in.Byte();
        std::string piece = model.text().substr(offset);
        s.Append(s.Text() + offset, count);
        model.Append(piece, count);
        break;
      }
      case 4:
        s.Append(s);
        model.AppendSelf();
        break;
      case 5: {
        size_t offset = in.Byte() % (model.text().size() + 1);
        s = s.Text() + offset;
        model.AssignSuffix(offset);
        break;
      }
      case 6:
        s.TrimLeft();
        model.TrimLeft();
        break;
      case 7:
        s.TrimRight();
        model.TrimRight();
        break;
      case 8:
        s.CollapseSpaces();
        model.CollapseSpaces();
        break;
      case 9:
        s.RemoveSpaces();
        model.RemoveSpaces();
        break;
      case 10:
        s.ToLower();
        model.ToLower();
        break;
      case 11:
        s.Empty();
        model.Empty();
        break;
      default:
        otherText = in.Text();
        other = otherText.c_str();
        s.Append(other);
        model.Append(otherText, static_cast<int>(otherText.size()));
        break;
    }
    Check(s.Length() == static_cast<int>(model.text().size()));
    Check(model.text().compare(s.Text()) == 0);
    if (model.reused()) Check(s.Text() == before);
    Check(Compare(s, String(model.text().c_str())) == 0);
  }
  return 0;
}
