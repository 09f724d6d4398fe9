// Fuzz target: PtrFromAscii on any text; a pointer it returns writes and
// reads back unchanged.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "misc/misc.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  void* pointer = Zel_AsciiPtr::PtrFromAscii(text.c_str());
  uintptr_t value = reinterpret_cast<uintptr_t>(pointer);
  if (value >> 60 == 0) {  // fits the 16-byte text
    char buf[Zel_AsciiPtr::ascii_string_width];
    Zel_AsciiPtr::PtrToAscii(pointer, buf);
    if (Zel_AsciiPtr::PtrFromAscii(buf) != pointer) std::abort();
  }
  return 0;
}
