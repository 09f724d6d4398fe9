// Zel_AsciiPtr: a pointer as a short hexadecimal text, and back.
#pragma once

#include "misc/version.h"
#include "misc/class_info.h"

VELOR_MISC_NAMESPACE_BEGIN

class Zel_AsciiPtr {
 public:
  // Bytes, terminator included, that the text of one pointer may take: the
  // size of a buffer for PtrToAscii.
  static constexpr int ascii_string_width = 16;

  // Writes ptr as lower-case hexadecimal without prefix into buf; a text
  // that does not fit the width, or does not read back to ptr, is a fatal
  // report (buf is left untouched when it does not fit).
  static void PtrToAscii(const void* ptr, char* buf);

  // Returns the pointer that the hexadecimal number at the start of buf
  // gives (white space, sign and 0x allowed), or null when there is none.
  static void* PtrFromAscii(const char* buf);

  static const ClassInfo classInfo;

  Zel_AsciiPtr() = delete;
};

VELOR_MISC_NAMESPACE_END
