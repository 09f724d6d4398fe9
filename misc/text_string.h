// String: the support library's owned, growable, NUL-terminated byte text.
#pragma once

/// @file
/// String: the support library's owned, growable, NUL-terminated byte text.

#include <cstdint>

#include "misc/class_info.h"
#include "misc/version.h"

VELOR_MISC_NAMESPACE_BEGIN

/// An owned, growable, NUL-terminated byte text. Whitespace is exactly
/// blank, tab, newline, vertical tab, form feed and carriage return;
/// lower-casing changes only A to Z. Bytes 0x80 to 0xFF are never
/// whitespace and never change. Buffers are sized to the text they receive
/// (no growth factor) and reused whenever the new text fits; no length is
/// kept, so each append counts the text it appends to (a text built piece
/// by piece costs quadratic time). A failed allocation or a null text
/// assigned is a fatal report that ends the process. A String may be used
/// from any thread that owns it; its fatal reports are main-thread only.
class String {
 public:
  /// Makes the empty text (through Empty).
  String();
  /// Copies the NUL-terminated text; a null text gives the empty text.
  String(const char* text);  // NOLINT: converts like a text
  /// Copies the other's text into a buffer of its length plus 1.
  String(const String& other);
  /// Makes the empty text in a buffer of size bytes (at least 1), so that
  /// texts of up to size - 1 characters fit without a new buffer.
  explicit String(int size);
  /// Gives the buffer back.
  ~String();

  /// Replaces the buffer by a new 1-byte one holding the empty text.
  void Empty();

  /// Makes the text a copy of the other's; self-assignment changes nothing.
  String& operator=(const String& other);
  /// Makes the text a copy of the NUL-terminated text, which may be a
  /// suffix of this String's own; a null text is a fatal report.
  String& operator=(const char* text);

  /// Appends the other's text; appending a String to itself doubles it.
  String& Append(const String& other);
  /// Appends at most count characters of text (up to its terminator), which
  /// may lie in this String; a null text or count <= 0 appends nothing.
  String& Append(const char* text, int count);

  /// Removes leading whitespace.
  String& TrimLeft();
  /// Removes trailing whitespace.
  String& TrimRight();
  /// Removes trailing, then leading whitespace.
  String& Trim();
  /// Turns each whitespace run into one blank and drops leading and
  /// trailing ones.
  String& CollapseSpaces();
  /// Deletes every whitespace character.
  String& RemoveSpaces();
  /// Lower-cases A to Z.
  String& ToLower();

  /// Exchanges the two Strings' buffers (texts and sizes); copies and
  /// allocates nothing, so it cannot fail.
  void Swap(String& other) noexcept;

  /// Counts the characters before the terminator.
  int Length() const;
  /// Returns the text's address, owned by the String and valid until its
  /// buffer is next replaced (by an assignment or append that does not fit,
  /// Empty, or destruction).
  const char* Text() const { return text_; }

  /// The class's identification, named by its fatal reports.
  static const ClassInfo classInfo;

 private:
  int32_t bufferSize_;
  char* text_;
};

/// Edits the NUL-terminated text in place: whitespace runs become one
/// blank, none at the ends. Any thread.
void CollapseSpaces(char* text);

/// Lower-cases A to Z of the NUL-terminated text in place. Any thread.
void ToLower(char* text);

/// Compares the texts as unsigned bytes; returns -1, 0 or 1. Any thread.
int Compare(const String& a, const String& b);

/// Returns the length of the leading run of s made of characters of the
/// NUL-terminated set (strspn). Any thread.
int SpanOf(const String& s, const char* set);

VELOR_MISC_NAMESPACE_END
