// WellFormedText: every ill-formed part of a text shown as U+FFFD.
#include "shell/startup/well_formed_text.h"

#include <string>

#include <gtest/gtest.h>

namespace {

const std::string kFffd = "\xEF\xBF\xBD";

std::string Shown(const std::string& text, size_t size = 4096) {
  std::string out(size, '\x7f');
  size_t length = WellFormedText(text.c_str(), &out[0], size);
  EXPECT_EQ(out[length], '\0');
  return out.substr(0, length);
}

}  // namespace

// The expected texts are written out by hand, following Unicode's practice of
// one replacement for each maximal ill-formed part.
TEST(WellFormedText, ReplacesEachIllFormedPart) {
  struct Case {
    const char* what;
    std::string text, shown;
  };
  const Case cases[] = {
      {"plain", "abc", "abc"},
      {"Latin-1 byte", "caf\xE9 ok", "caf" + kFffd + " ok"},
      {"FF byte",
       "abc\xFF"
       "def",
       "abc" + kFffd + "def"},
      {"three-byte cut at the end", "ab\xE2\x82", "ab" + kFffd},
      {"three-byte cut before text", "ab\xE2\x82x", "ab" + kFffd + "x"},
      {"lone continuation bytes",
       "a\x80\xBF"
       "b",
       "a" + kFffd + kFffd + "b"},
      {"overlong two-byte", "\xC1\xBF", kFffd + kFffd},
      {"overlong three-byte", "\xE0\x80\x80", kFffd + kFffd + kFffd},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", kFffd + kFffd + kFffd + kFffd},
      {"F5 lead", "\xF5\x80", kFffd + kFffd},
      {"well-formed mix", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80",
       "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
      {"internal NUL",
       "a\xC0\x80"
       "b",
       "a\xC0\x80"
       "b"},
      {"C0 without 80",
       "a\xC0"
       "b",
       "a" + kFffd + "b"},
      {"surrogate pair", "\xED\xA0\xBD\xED\xB8\x80", "\xED\xA0\xBD\xED\xB8\x80"},
      {"high half alone", "\xED\xA0\xBDx", kFffd + "x"},
      {"low half alone", "x\xED\xB8\x80", "x" + kFffd},
      {"two high halves", "\xED\xA0\xBD\xED\xA0\xBD", kFffd + kFffd},
      {"ED below the surrogates", "\xED\x9F\xBF", "\xED\x9F\xBF"},
      {"empty", "", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(Shown(c.text), c.shown) << c.what;
}

// The output never ends inside a character: what does not fit whole is left
// out, a replacement as well as a character.
TEST(WellFormedText, StopsBeforeWhatDoesNotFit) {
  EXPECT_EQ(Shown("abcd", 4), "abc");
  EXPECT_EQ(Shown("ab\xC3\xA9", 4), "ab");
  EXPECT_EQ(Shown("ab\xFF", 5), "ab");
  EXPECT_EQ(Shown("ab\xFF", 6), "ab" + kFffd);
  EXPECT_EQ(Shown("a\xED\xA0\xBD\xED\xB8\x80", 7), "a");
  EXPECT_EQ(Shown("abc", 1), "");
}
