// String: the support library's owned, growable, NUL-terminated byte text.
#pragma once

#include <cstdint>

#include "misc/version.h"
#include "misc/class_info.h"

VELOR_MISC_NAMESPACE_BEGIN

// Whitespace is exactly blank, tab, newline, vertical tab, form feed and
// carriage return; lower-casing changes only A to Z. Bytes 0x80 to 0xFF are
// never whitespace and never change. Buffers are sized to the text they
// receive (no growth factor) and reused whenever the new text fits. A failed
// allocation or a null text assigned is a fatal report that ends the process.
class String {
 public:
  // Makes the empty text (through Empty).
  String();
  // Copies the text; a null text gives the empty text.
  String(const char* text);  // NOLINT: converts like a text
  // Copies the other's text into a buffer of its length plus 1.
  String(const String& other);
  // Makes the empty text in a buffer of size bytes (at least 1).
  explicit String(int size);
  ~String();

  // Replaces the buffer by a new 1-byte one holding the empty text.
  void Empty();

  // Makes the text a copy of the other's; self-assignment changes nothing.
  String& operator=(const String& other);
  // Makes the text a copy of text, which may be a suffix of this String's own.
  String& operator=(const char* text);

  // Appends the other's text; appending a String to itself doubles it.
  String& Append(const String& other);
  // Appends at most count characters of text, which may lie in this String.
  String& Append(const char* text, int count);

  // Removes leading whitespace.
  String& TrimLeft();
  // Removes trailing whitespace.
  String& TrimRight();
  // Removes trailing, then leading whitespace.
  String& Trim();
  // Turns each whitespace run into one blank and drops leading and trailing ones.
  String& CollapseSpaces();
  // Deletes every whitespace character.
  String& RemoveSpaces();
  // Lower-cases A to Z.
  String& ToLower();

  // Exchanges the two Strings' buffers (texts and sizes); copies and
  // allocates nothing, so it cannot fail.
  void Swap(String& other) noexcept;

  // Counts the characters before the terminator.
  int Length() const;
  // Returns the text's address, valid until the buffer is next replaced.
  const char* Text() const { return text_; }

  static const ClassInfo classInfo;

 private:
  int32_t bufferSize_;
  char* text_;
};

// Edits the text in place: whitespace runs become one blank, none at the ends.
void CollapseSpaces(char* text);

// Lower-cases A to Z in place.
void ToLower(char* text);

// Compares the texts as unsigned bytes; returns -1, 0 or 1.
int Compare(const String& a, const String& b);

// Returns the length of the leading run of s made of characters in set.
int SpanOf(const String& s, const char* set);

VELOR_MISC_NAMESPACE_END
