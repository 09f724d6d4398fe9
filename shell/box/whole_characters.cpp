// The length of a cut text that keeps only whole characters.
#include "shell/box/whole_characters.h"

namespace {

bool IsContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// The number of bytes of the sequence that the lead byte begins.
size_t SequenceLength(unsigned char lead) {
  if (lead >= 0xF0) return 4;
  if (lead >= 0xE0) return 3;
  if (lead >= 0xC0) return 2;
  return 1;
}

}  // namespace

size_t WholeCharacterLength(const char* text, size_t length) {
  auto bytes = reinterpret_cast<const unsigned char*>(text);
  size_t lead = length;
  while (lead > 0 && length - lead < 4 && IsContinuation(bytes[lead - 1])) --lead;
  if (lead > 0 && !IsContinuation(bytes[lead - 1])) {
    --lead;
    if (lead + SequenceLength(bytes[lead]) > length) length = lead;
  }
  if (length >= 3 && bytes[length - 3] == 0xED && (bytes[length - 2] & 0xF0) == 0xA0) length -= 3;
  return length;
}
