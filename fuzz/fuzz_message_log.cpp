// Fuzz target: reports, appends, reads through a kept reference and copies
// of the message log, interleaved as the input says, leave the log equal
// to a std::string model of what the library defines it to hold.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "misc/internal/message_log_reset.h"
#include "misc/misc.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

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
  // Each input starts from an empty log, as a fresh process would: a log
  // kept from input to input would make every comparison cost its whole
  // length. The reference taken at the first input stays the log's own.
  static const String& kept = MessageLog();
  velor::misc::internal::ResetMessageLog();
  std::string model;
  size_t at = 0;
  while (at < size) {
    uint8_t op = data[at++] % 8;
    if (op == 0) {
      std::string word = Word(data, size, &at);
      ReportWarning("%s", word.c_str());
      model += "ZEL_NonFatalError " + word + " {} 0\n";
    } else if (op == 1) {
      std::string word = Word(data, size, &at);
      ReportInfo("%s", word.c_str());
      model += "ZEL_InfoDialog " + word + " {Glimor Info} info\n";
    } else if (op <= 4) {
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
