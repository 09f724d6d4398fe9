// Replacing the ill-formed parts of a text by U+FFFD.
#include "shell/startup/well_formed_text.h"

#include <cstring>

namespace {

constexpr char kReplacement[] = "\xEF\xBF\xBD";

bool IsContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// The length of the character that begins the bytes (left of them remain),
// or 0 when none does; then bad is the length of the part to replace.
size_t CharacterLength(const unsigned char* bytes, size_t left, size_t* bad) {
  const unsigned char lead = bytes[0];
  *bad = 1;
  if (lead < 0x80) return 1;
  if (lead == 0xC0) return left >= 2 && bytes[1] == 0x80 ? 2 : 0;  // the internal NUL
  size_t more;
  unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    more = 1;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    more = 2;
    if (lead == 0xE0) low = 0xA0;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    more = 3;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  for (size_t i = 1; i <= more; ++i) {
    bool fits =
        i < left && (i == 1 ? bytes[i] >= low && bytes[i] <= high : IsContinuation(bytes[i]));
    if (!fits) {
      *bad = i;
      return 0;
    }
  }
  if (lead == 0xED && bytes[1] >= 0xA0) {
    // A surrogate half: a high one followed by a low one is one character.
    *bad = 3;
    bool pair = bytes[1] <= 0xAF && left >= 6 && bytes[3] == 0xED && bytes[4] >= 0xB0 &&
                bytes[4] <= 0xBF && IsContinuation(bytes[5]);
    return pair ? 6 : 0;
  }
  return more + 1;
}

}  // namespace

size_t WellFormedText(const char* text, char* out, size_t size) {
  if (size == 0) return 0;
  const auto* bytes = reinterpret_cast<const unsigned char*>(text);
  size_t left = std::strlen(text), length = 0;
  while (left > 0) {
    size_t bad = 0;
    size_t good = CharacterLength(bytes, left, &bad);
    const char* piece = good > 0 ? reinterpret_cast<const char*>(bytes) : kReplacement;
    size_t pieceLength = good > 0 ? good : sizeof kReplacement - 1;
    if (length + pieceLength > size - 1) break;
    std::memcpy(out + length, piece, pieceLength);
    length += pieceLength;
    size_t used = good > 0 ? good : bad;
    bytes += used;
    left -= used;
  }
  out[length] = '\0';
  return length;
}
