// Pointers as hexadecimal texts.
#include "misc/ascii_ptr.h"

#include <cstdint>
#include <cstring>

#include "misc/internal/char_rules.h"
#include "misc/internal/maintainer.h"
#include "misc/internal/report_identity.h"

// Converts pointers to hexadecimal text and back through their integer value, four bits per digit.
// Writing builds the digits in a local array, checks the width, then copies them out and parses
// them again as a self-check. Parsing keeps no state and signals a missing number only by null.
VELOR_MISC_NAMESPACE_BEGIN
using namespace internal;  // the library's own internals

const ClassInfo Zel_AsciiPtr::classInfo("Zel_AsciiPtr", ZEL_MISC_MAINTAINER, "1.0.0",
                                        "19-Sep-1997");

namespace {

// Zel_AsciiPtr's fatal reports: their fixed identities, not source positions.
constexpr ReportIdentity kOverflowReport = {"PtrToAscii(const void* ptr,char* buf)", 146};
constexpr ReportIdentity kRoundTripReport = {"PtrToAscii(const void* ptr,char* buf)", 152};

// The terminator also gives -1, which ends the digit loop in PtrFromAscii.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

void Zel_AsciiPtr::PtrToAscii(const void* ptr, char* buf) {
  char text[2 * sizeof(uintptr_t) + 1];
  uintptr_t value = reinterpret_cast<uintptr_t>(ptr);
  int length = 0;
  // Digits come out lowest first: 0x1a3 gives "3a1", which the copy into buf reverses. Testing
  // after the body gives null the text "0".
  do {
    text[length++] = "0123456789abcdef"[value & 0xF];
    value >>= 4;
  } while (value != 0);
  // Counts the terminator, so 15 digits fit and 16 do not; it must precede the first write to buf.
  if (length + 1 > ascii_string_width) {
    ReportMiscFatal(classInfo, kOverflowReport,
                    "Buffer overflow; Zel_AsciiPtr::ascii_string_width too small");
  }
  for (int i = 0; i < length; ++i) buf[i] = text[length - 1 - i];
  buf[length] = '\0';
  if (PtrFromAscii(buf) != ptr) {
    ReportMiscFatal(classInfo, kRoundTripReport, "Ptr -> %lx -> ptr conversion error");
  }
}

// Digits beyond a pointer's width shift the first ones out: the value is
// taken modulo 2 to the pointer's bit count.
void* Zel_AsciiPtr::PtrFromAscii(const char* buf) {
  while (IsZelSpace(*buf)) ++buf;
  bool negative = false;
  if (*buf == '+' || *buf == '-') negative = *buf++ == '-';
  if (buf[0] == '0' && (buf[1] == 'x' || buf[1] == 'X')) buf += 2;
  uintptr_t value = 0;
  bool digits = false;
  for (int digit; (digit = HexValue(*buf)) >= 0; ++buf) {
    value = (value << 4) | static_cast<uintptr_t>(digit);
    digits = true;
  }
  if (!digits) return nullptr;
  // Unsigned subtraction wraps, so "-1" sets every bit.
  if (negative) value = 0 - value;
  return reinterpret_cast<void*>(value);
}

VELOR_MISC_NAMESPACE_END
