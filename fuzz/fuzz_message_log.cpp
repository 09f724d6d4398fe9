// Fuzz target: reports, appends, reads through a kept reference and copies
// of the message log, interleaved as the input says, leave the log equal
// to a std::string model of what the library defines it to hold.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "misc/misc.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

// The log survives from input to input, as it does in a process: the model
// starts from the log's text at the first input, and stops growing at a
// size that keeps each comparison cheap.
std::string& Model() {
  static std::string model = MessageLog().Text();
  return model;
}
constexpr size_t kModelLimit = 1 << 20;

// A word of letters and digits (so the dialog command quotes it as itself)
// from the input at *at, at most 40 characters, never empty.
std::string Word(const uint8_t* data, size_t size, size_t* at) {
  std::string word;
  size_t length = *at < size ? 1 + data[(*at)++] % 40 : 1;
  const char alphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  while (word.size() < length) {
    uint8_t byte = *at < size ? data[(*at)++] : 0;
    word += alphabet[byte % (sizeof alphabet - 1)];
  }
  return word;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string& model = Model();
  const String& kept = MessageLog();
  size_t at = 0;
  while (at < size) {
    uint8_t op = data[at++] % 8;
    bool room = model.size() < kModelLimit;
    if (op == 0 && room) {
      std::string word = Word(data, size, &at);
      ReportWarning("%s", word.c_str());
      model += "ZEL_NonFatalError " + word + " {} 0\n";
    } else if (op == 1 && room) {
      std::string word = Word(data, size, &at);
      ReportInfo("%s", word.c_str());
      model += "ZEL_InfoDialog " + word + " {Glimor Info} info\n";
    } else if (op <= 4 && room) {
      // Any text, blanks and percent signs too, goes in as it is.
      std::string text;
      size_t length = at < size ? data[at++] : 0;
      while (text.size() < length && at < size) {
        char c = static_cast<char>(data[at++]);
        if (c != '\0') text += c;
      }
      AppendToMessageLog("%s", text.c_str());
      model += text;
    } else if (op == 5) {
      Check(model == kept.Text());
    } else {
      String copy;
      GetMessageLog(copy);
      Check(model == copy.Text());
      copy.TrimRight();
      copy.Append("edited", 6);
      Check(model == MessageLog().Text());
    }
  }
  Check(&kept == &MessageLog());
  Check(model == kept.Text());
  return 0;
}
