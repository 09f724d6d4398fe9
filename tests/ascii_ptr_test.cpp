// Pointers as hexadecimal texts: Zel_AsciiPtr both ways, and the overflow
// report.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "misc/misc.h"
#include "tests/support/child.h"

// Checks the hexadecimal form of pointers in both directions: values written and read back, an
// address with too many digits, and the spellings the reader takes. The address that does not fit
// is tried in a child process, because the report ends the process that makes it.
TEST(PtrToAscii, WritesShortestLowerCaseHexAndReadsBack) {
  struct Case {
    uintptr_t value;
    const char* text;
  } cases[] = {
      {0, "0"}, {255, "ff"}, {0xABCDEF, "abcdef"}, {0xFFFFFFFFFFFFFFFull, "fffffffffffffff"}};
  for (const Case& c : cases) {
    char buf[Zel_AsciiPtr::ascii_string_width];
    Zel_AsciiPtr::PtrToAscii(reinterpret_cast<void*>(c.value), buf);
    EXPECT_STREQ(buf, c.text);
    EXPECT_EQ(Zel_AsciiPtr::PtrFromAscii(buf), reinterpret_cast<void*>(c.value));
  }
  EXPECT_EQ(Zel_AsciiPtr::ascii_string_width, 16);
}

TEST(PtrToAscii, SixteenDigitsAreAFatalReportAndLeaveTheBuffer) {
  ChildResult child = RunInChild([] {
    // The value below needs sixteen digits and a NUL, 17 bytes against a width of 16. This array
    // is larger, so an unchanged text shows that the width is what counts.
    char buf[32] = "untouched";
    // The exit handler is a plain function pointer and its lambda can capture nothing, so it
    // reaches the buffer through a static.
    static char* watched = nullptr;
    watched = buf;
    std::atexit([] { std::fprintf(stderr, "buffer: %s\n", watched); });
    Zel_AsciiPtr::PtrToAscii(reinterpret_cast<void*>(0x8000000000000000ull), buf);
  });
  EXPECT_EQ(child.status, 255);
  EXPECT_NE(
      child.err.find("Fatal error occurred in Zel_AsciiPtr::PtrToAscii(const void* ptr,char* buf) "
                     "(File misc, line 146)\nClass revision/date: 1.0.0/19-Sep-1997\n"),
      std::string::npos)
      << child.err;
  EXPECT_NE(
      child.err.find("ERROR: Buffer overflow; Zel_AsciiPtr::ascii_string_width too small} {} -1"),
      std::string::npos);
  EXPECT_NE(child.err.find("buffer: untouched\n"), std::string::npos);
}

TEST(PtrFromAscii, AcceptedForms) {
  struct Case {
    const char* text;
    uintptr_t value;
  } cases[] = {
      {"1f", 31},
      {"1F", 31},
      {" 1f", 31},
      {"0x1f", 31},
      {"0X1F", 31},
      {"1fzz", 31},
      {"", 0},
      {" \t\n", 0},
      {"zz", 0},
      {"0x", 0},
      {"+10", 16},
      {"-1", ~uintptr_t{0}},
      {"10000000000000001", 1},
  };
  // Reading stops at the first character that is no digit, so "1fzz" gives 31. Digits beyond 64
  // bits drop off the top: the seventeen of "10000000000000001" leave 1.
  for (const Case& c : cases) {
    EXPECT_EQ(Zel_AsciiPtr::PtrFromAscii(c.text), reinterpret_cast<void*>(c.value)) << c.text;
  }
}
