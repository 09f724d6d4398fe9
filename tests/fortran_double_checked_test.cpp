// The checked reading of Fortran-style numbers: the value, where the
// number ends and whether there was one, on good and bad input.
#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "misc/misc.h"

TEST(ParseFortranDoubleChecked, TellsWhereTheNumberEndsAndWhetherThereWasOne) {
  struct Case {
    const char* text;
    double value;
    int end;  // offset of the character after the number
    bool read;
  } cases[] = {
      {"1-2", 1.0, 1, true},   {"1e5e5", 100000.0, 3, true},
      {"--1", 0.0, 0, false},  {"  -2.5D+3 x", -2500.0, 9, true},
      {"1.2.3", 1.2, 3, true}, {"1e", 1.0, 1, true},
      {"1d+", 1.0, 1, true},   {"1.e5", 100000.0, 4, true},
      {".5", 0.5, 2, true},    {"+.5d1", 5.0, 5, true},
      {"0x10", 0.0, 1, true},  {"\t\n7\n", 7.0, 3, true},
      {"", 0.0, 0, false},     {".", 0.0, 0, false},
      {"-.e1", 0.0, 0, false}, {"inf", 0.0, 0, false},
      {"nan", 0.0, 0, false},  {"1e999", HUGE_VAL, 5, true},
  };
  for (const Case& c : cases) {
    FortranDoubleResult result = ParseFortranDoubleChecked(c.text);
    EXPECT_EQ(result.value, c.value) << c.text;
    EXPECT_EQ(result.end - c.text, c.end) << c.text;
    EXPECT_EQ(result.read, c.read) << c.text;
  }
}
