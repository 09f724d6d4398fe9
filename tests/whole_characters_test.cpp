// WholeCharacterLength: where a cut text ends so that no character is split.
#include "shell/box/whole_characters.h"

#include <string>

#include <gtest/gtest.h>

// Each text is cut at its own end; the expected lengths are counted by hand.
TEST(WholeCharacterLength, DropsOnlyWhatTheCutSplit) {
  struct Case {
    const char* what;
    std::string text;
    size_t kept;
  };
  const Case cases[] = {
      {"plain", "abc", 3},
      {"whole two-byte", "a\xC3\xA9", 3},
      {"split two-byte", "a\xC3", 1},
      {"whole four-byte", "a\xF0\x9F\x98\x80", 5},
      {"four-byte cut after three", "a\xF0\x9F\x98", 1},
      {"four-byte cut after one", "a\xF0", 1},
      {"run of continuation bytes", "a\x80\x80\x80\x80\x80", 6},
      {"only continuation bytes", "\x80\x80", 2},
      {"whole surrogate pair", "a\xED\xA0\x80\xED\xB0\x80", 7},
      {"high half alone", "a\xED\xA0\x80", 1},
      {"cut inside the low half", "a\xED\xA0\x80\xED\xB0", 1},
      {"non-surrogate ED lead", "a\xED\x9F\xBF", 4},
      {"split non-surrogate ED lead", "a\xED\x9F", 1},
      {"low half alone", "a\xED\xB0\x80", 4},
      {"empty", "", 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(WholeCharacterLength(c.text.data(), c.text.size()), c.kept) << c.what;
  }
}
