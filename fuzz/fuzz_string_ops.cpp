// Fuzz target: a sequence of String operations decoded from the input gives
// the same texts as a std::string model, and a buffer the growth rule says
// is reused never moves.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "misc/misc.h"

namespace {

bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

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
  std::string model;
  long capacity = 1;
  String other;
  std::string otherModel;
  auto grow = [&](size_t length) {
    if (capacity <= static_cast<long>(length)) capacity = static_cast<long>(length) + 1;
  };
  while (in.at < in.size && model.size() < 3000) {
    const char* before = s.Text();
    long oldCapacity = capacity;
    uint8_t op = in.Byte() % 13;
    switch (op) {
      case 0: {
        std::string t = in.Text();
        s = t.c_str();
        grow(t.size());
        model = t;
        break;
      }
      case 1:
        s = other;
        grow(otherModel.size());
        model = otherModel;
        break;
      case 2: {
        std::string t = in.Text();
        int count = static_cast<int>(in.Byte()) - 8;
        s.Append(t.c_str(), count);
        std::string added = count <= 0 ? "" : t.substr(0, static_cast<size_t>(count));
        if (!added.empty()) grow(model.size() + added.size());
        model += added;
        break;
      }
      case 3: {
        size_t offset = model.empty() ? 0 : in.Byte() % (model.size() + 1);
        int count = in.Byte();
        std::string added = model.substr(offset, static_cast<size_t>(count));
        s.Append(s.Text() + offset, count);
        if (!added.empty()) grow(model.size() + added.size());
        model += added;
        break;
      }
      case 4:
        s.Append(s);
        if (!model.empty()) grow(model.size() * 2);
        model += model;
        break;
      case 5: {
        size_t offset = model.empty() ? 0 : in.Byte() % (model.size() + 1);
        s = s.Text() + offset;
        model = model.substr(offset);
        break;
      }
      case 6:
        s.TrimLeft();
        while (!model.empty() && IsSpace(model.front())) model.erase(0, 1);
        break;
      case 7:
        s.TrimRight();
        while (!model.empty() && IsSpace(model.back())) model.pop_back();
        break;
      case 8: {
        s.CollapseSpaces();
        std::string collapsed;
        for (char c : model) {
          if (!IsSpace(c)) {
            collapsed += c;
          } else if (!collapsed.empty() && collapsed.back() != ' ') {
            collapsed += ' ';
          }
        }
        if (!collapsed.empty() && collapsed.back() == ' ') collapsed.pop_back();
        model = collapsed;
        break;
      }
      case 9: {
        s.RemoveSpaces();
        std::string kept;
        for (char c : model) {
          if (!IsSpace(c)) kept += c;
        }
        model = kept;
        break;
      }
      case 10:
        s.ToLower();
        for (char& c : model) {
          if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
        }
        break;
      case 11:
        s.Empty();
        capacity = 1;
        model.clear();
        break;
      default: {
        std::string t = in.Text();
        other = t.c_str();
        otherModel = t;
        s.Append(other);
        if (!t.empty()) grow(model.size() + t.size());
        model += t;
        break;
      }
    }
    Check(s.Length() == static_cast<int>(model.size()));
    Check(model.compare(s.Text()) == 0);
    if (capacity == oldCapacity && op != 11) Check(s.Text() == before);
    Check(Compare(s, String(model.c_str())) == 0);
  }
  return 0;
}
