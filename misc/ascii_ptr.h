// Zel_AsciiPtr: a pointer as a short hexadecimal text, and back.
#pragma once

/// @file
/// Zel_AsciiPtr: a pointer as a short hexadecimal text, and back.

#include "misc/class_info.h"
#include "misc/version.h"

VELOR_MISC_NAMESPACE_BEGIN

/// Converts pointers to short hexadecimal texts and back, for handing them
/// to scripts as words. A class of static operations only; it cannot be made.
class Zel_AsciiPtr {
 public:
  /// Bytes, terminator included, that the text of one pointer may take: the
  /// size of a buffer for PtrToAscii.
  static constexpr int ascii_string_width = 16;

  /// Writes ptr as lower-case hexadecimal without prefix into buf, which the
  /// caller owns and which holds at least ascii_string_width bytes. A text
  /// that does not fit the width, or does not read back to ptr, is a fatal
  /// report that ends the process (buf is left untouched when it does not
  /// fit). Any thread, unless a fatal report is made (main thread only).
  static void PtrToAscii(const void* ptr, char* buf);

  /// Returns the pointer that the hexadecimal number at the start of buf
  /// gives (leading white space, one sign and a 0x prefix allowed; digits
  /// beyond a pointer's width shift the first ones out), or null when buf
  /// starts with no hexadecimal digit. buf is a NUL-terminated text, only
  /// read. Any thread.
  static void* PtrFromAscii(const char* buf);

  /// The class's identification, named by its fatal reports.
  static const ClassInfo classInfo;

  Zel_AsciiPtr() = delete;
};

VELOR_MISC_NAMESPACE_END
