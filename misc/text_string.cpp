// The String class and its free text functions.
#include "misc/text_string.h"

#include <cstring>
#include <new>
#include <utility>

#include "misc/internal/char_rules.h"
#include "misc/internal/maintainer.h"
#include "misc/internal/report_identity.h"

VELOR_MISC_NAMESPACE_BEGIN
using namespace internal;  // the library's own internals

const ClassInfo String::classInfo("String", ZEL_MISC_MAINTAINER, "1.0.0", "18-Mar-1997");

namespace {

const char kNoMemory[] = "No memory";

// String's fatal reports: their fixed identities, not source positions.
constexpr ReportIdentity kEmptyReport = {"Empty", 641};
constexpr ReportIdentity kFromTextReport = {"String(const char *cptr)", 660};
constexpr ReportIdentity kCopyReport = {"String(const String &)", 671};
constexpr ReportIdentity kSizedReport = {"String(int)", 682};
constexpr ReportIdentity kAssignStringReport = {"operator=(const String &)", 705};
constexpr ReportIdentity kAssignNullReport = {"operator=(const char *)", 715};
constexpr ReportIdentity kAssignTextReport = {"operator=(const char *)", 723};
constexpr ReportIdentity kAppendStringReport = {"Append(const String&)", 745};
constexpr ReportIdentity kAppendTextReport = {"Append(const char*,int)", 770};

int32_t LengthOf(const char* text) { return static_cast<int32_t>(std::strlen(text)); }

// Length of text before its terminator, at most limit.
int32_t BoundedLength(const char* text, int32_t limit) {
  return static_cast<int32_t>(strnlen(text, static_cast<size_t>(limit)));
}

// True when a text of length a + b characters and its terminator cannot be
// counted in a buffer size.
bool TooLong(int32_t a, int32_t b) { return a > INT32_MAX - 1 - b; }

// Takes a buffer of size bytes, or makes the report's "No memory" report.
char* Allocate(int32_t size, const ReportIdentity& report) {
  char* buffer = size > 0 ? new (std::nothrow) char[size] : nullptr;
  if (buffer == nullptr) ReportMiscFatal(String::classInfo, report, kNoMemory);
  return buffer;
}

// Returns a new buffer holding the first length characters of text, sized
// for added more and the terminator; null when bufferSize already has room.
char* GrownCopy(const char* text, int32_t length, int32_t added, int32_t bufferSize,
                const ReportIdentity& report) {
  if (!TooLong(length, added) && bufferSize > length + added) return nullptr;
  char* buffer = Allocate(TooLong(length, added) ? 0 : length + added + 1, report);
  std::memcpy(buffer, text, static_cast<size_t>(length));
  return buffer;
}

}  // namespace

String::String() : bufferSize_(0), text_(nullptr) { Empty(); }

String::String(const char* text) : bufferSize_(0), text_(nullptr) {
  int32_t length = text == nullptr ? 0 : LengthOf(text);
  text_ = Allocate(TooLong(length, 0) ? 0 : length + 1, kFromTextReport);
  bufferSize_ = length + 1;
  if (length > 0) std::memcpy(text_, text, static_cast<size_t>(length));
  text_[length] = '\0';
}

String::String(const String& other) : bufferSize_(0), text_(nullptr) {
  int32_t length = other.Length();
  text_ = Allocate(length + 1, kCopyReport);
  bufferSize_ = length + 1;
  std::memcpy(text_, other.text_, static_cast<size_t>(length) + 1);
}

String::String(int size) : bufferSize_(0), text_(nullptr) {
  int32_t bytes = size < 1 ? 1 : size;
  text_ = Allocate(bytes, kSizedReport);
  bufferSize_ = bytes;
  text_[0] = '\0';
}

String::~String() { delete[] text_; }

void String::Empty() {
  delete[] text_;
  text_ = nullptr;
  bufferSize_ = 0;
  text_ = Allocate(1, kEmptyReport);
  bufferSize_ = 1;
  text_[0] = '\0';
}

// A replaced buffer is given back before the new one is taken. The String is
// left without a buffer if that allocation fails, which is safe because the
// fatal report does not return.
String& String::operator=(const String& other) {
  if (&other == this) return *this;
  int32_t length = other.Length();
  if (bufferSize_ <= length) {
    delete[] text_;
    text_ = nullptr;
    bufferSize_ = 0;
    text_ = Allocate(length + 1, kAssignStringReport);
    bufferSize_ = length + 1;
  }
  std::memcpy(text_, other.text_, static_cast<size_t>(length) + 1);
  return *this;
}

// A text inside this String's own buffer always fits, so the buffer it lies
// in is never given back; it is moved forwards with memmove.
String& String::operator=(const char* text) {
  if (text == nullptr) {
    ReportMiscFatal(classInfo, kAssignNullReport, "Null pointer passed (cptr)");
  }
  if (text == text_) return *this;
  int32_t length = LengthOf(text);
  if (bufferSize_ > length) {
    std::memmove(text_, text, static_cast<size_t>(length));
  } else {
    delete[] text_;
    text_ = nullptr;
    bufferSize_ = 0;
    text_ = Allocate(TooLong(length, 0) ? 0 : length + 1, kAssignTextReport);
    bufferSize_ = length + 1;
    std::memcpy(text_, text, static_cast<size_t>(length));
  }
  text_[length] = '\0';
  return *this;
}

// The other String's text is read only after a replaced buffer is installed,
// so appending a String to itself doubles it in either case.
String& String::Append(const String& other) {
  int32_t added = other.Length();
  if (added == 0) return *this;
  int32_t length = Length();
  if (char* buffer = GrownCopy(text_, length, added, bufferSize_, kAppendStringReport)) {
    delete[] text_;
    text_ = buffer;
    bufferSize_ = length + added + 1;
  }
  std::memcpy(text_ + length, other.text_, static_cast<size_t>(added));
  text_[length + added] = '\0';
  return *this;
}

// The old buffer is given back only after the characters are copied, so the
// appended text may lie inside this String's own text.
String& String::Append(const char* text, int count) {
  if (text == nullptr || count <= 0) return *this;
  int32_t added = BoundedLength(text, count);
  if (added == 0) return *this;
  int32_t length = Length();
  char* old = nullptr;
  if (char* buffer = GrownCopy(text_, length, added, bufferSize_, kAppendTextReport)) {
    old = text_;
    text_ = buffer;
    bufferSize_ = length + added + 1;
  }
  std::memmove(text_ + length, text, static_cast<size_t>(added));
  text_[length + added] = '\0';
  delete[] old;
  return *this;
}

String& String::TrimLeft() {
  const char* first = text_;
  while (IsZelSpace(*first)) ++first;
  if (first != text_) {
    std::memmove(text_, first, std::strlen(first) + 1);
  }
  return *this;
}

String& String::TrimRight() {
  int32_t end = Length();
  while (end > 0 && IsZelSpace(text_[end - 1])) --end;
  text_[end] = '\0';
  return *this;
}

String& String::Trim() { return TrimRight().TrimLeft(); }

String& String::CollapseSpaces() {
  velor::misc::CollapseSpaces(text_);
  return *this;
}

String& String::RemoveSpaces() {
  char* write = text_;
  for (const char* read = text_; *read != '\0'; ++read) {
    if (!IsZelSpace(*read)) *write++ = *read;
  }
  *write = '\0';
  return *this;
}

String& String::ToLower() {
  velor::misc::ToLower(text_);
  return *this;
}

int String::Length() const { return LengthOf(text_); }

void String::Swap(String& other) noexcept {
  std::swap(bufferSize_, other.bufferSize_);
  std::swap(text_, other.text_);
}

void CollapseSpaces(char* text) {
  char* write = text;
  bool afterBlank = true;  // set while nothing is written or a blank was last
  for (const char* read = text; *read != '\0'; ++read) {
    if (!IsZelSpace(*read)) {
      *write++ = *read;
      afterBlank = false;
    } else if (!afterBlank) {
      *write++ = ' ';
      afterBlank = true;
    }
  }
  if (write != text && write[-1] == ' ') --write;
  *write = '\0';
}

void ToLower(char* text) {
  for (; *text != '\0'; ++text) {
    if (*text >= 'A' && *text <= 'Z') *text = static_cast<char>(*text - 'A' + 'a');
  }
}

int Compare(const String& a, const String& b) {
  const unsigned char* x = reinterpret_cast<const unsigned char*>(a.Text());
  const unsigned char* y = reinterpret_cast<const unsigned char*>(b.Text());
  while (*x == *y && *x != '\0') {
    ++x;
    ++y;
  }
  return *x < *y ? -1 : *x > *y ? 1 : 0;
}

int SpanOf(const String& s, const char* set) {
  return static_cast<int>(std::strspn(s.Text(), set));
}

VELOR_MISC_NAMESPACE_END
