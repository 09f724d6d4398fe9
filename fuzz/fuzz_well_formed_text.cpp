// Fuzz target: WellFormedText on any bytes (a panic text may hold anything).
// The output is checked with the C library's UTF-8 decoder, which knows
// nothing of the interpreter's two special forms (NUL as C0 80, surrogate
// pairs): those, and the end of Unicode, are checked here by hand.
#include <clocale>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>

#include "shell/startup/well_formed_text.h"

namespace {

// The length of the well-formed character at text, 0 when there is none.
size_t CharacterAt(const std::string& text, size_t at) {
  auto byte = [&](size_t i) { return static_cast<unsigned char>(text[at + i]); };
  size_t left = text.size() - at;
  if (left >= 2 && byte(0) == 0xC0 && byte(1) == 0x80) return 2;
  if (left >= 6 && byte(0) == 0xED && byte(1) >= 0xA0 && byte(1) <= 0xAF && byte(3) == 0xED &&
      byte(4) >= 0xB0 && byte(4) <= 0xBF && (byte(2) & 0xC0) == 0x80 && (byte(5) & 0xC0) == 0x80) {
    return 6;
  }
  std::mbstate_t state = {};
  wchar_t character;
  size_t length = std::mbrtowc(&character, text.data() + at, left, &state);
  if (length == static_cast<size_t>(-1) || length == static_cast<size_t>(-2)) return 0;
  // The decoder takes four-byte forms beyond U+10FFFF too.
  return static_cast<uint32_t>(character) > 0x10FFFF ? 0 : length;
}

bool WellFormed(const std::string& text) {
  for (size_t at = 0; at < text.size();) {
    size_t length = CharacterAt(text, at);
    if (length == 0) return false;
    at += length;
  }
  return true;
}

std::string Shown(const std::string& text, size_t size) {
  std::string out(size + 1, '\x7f');
  size_t length = WellFormedText(text.c_str(), &out[0], size);
  if (length >= size || out[length] != '\0') std::abort();
  return out.substr(0, length);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool utf8 = std::setlocale(LC_CTYPE, "C.UTF-8") != nullptr;
  if (!utf8 || size == 0) return 0;
  // The first byte chooses the output's room; the rest is the text.
  const size_t room = 1 + data[0] % 64 * 8;
  std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  text = text.substr(0, text.find('\0'));

  const std::string whole = Shown(text, 4 * text.size() + 1);
  if (!WellFormed(whole)) std::abort();
  if (Shown(whole, whole.size() + 1) != whole) std::abort();  // nothing left to replace
  if (WellFormed(text) && whole != text) std::abort();        // a good text stays as it is
  // With less room the output is a start of the whole one, cut between characters.
  const std::string cut = Shown(text, room);
  if (whole.compare(0, cut.size(), cut) != 0 || !WellFormed(cut)) std::abort();
  if (cut.size() < whole.size() && cut.size() + CharacterAt(whole, cut.size()) < room) std::abort();
  return 0;
}
