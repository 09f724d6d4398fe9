// CompareInterpVersion on records read from patch levels, and its signed
// fields.
#include <string>

#include <gtest/gtest.h>

#include "misc/misc.h"
#include "shell/startup/parse_interp_version.h"
#include "tests/support/test_interp.h"

// Each level is compared with 7.5p1, given as 7, 5, 2, 1. The earlier field decides: 7.5b3 is
// lower despite its serial 3, because b ranks below p, while 8.0a1 is higher by its major number
// alone.
TEST(CompareInterpVersion, AgainstSevenFivePatchOne) {
  struct Case {
    const char* level;
    int expected;
  } cases[] = {
      {"8.0p2", 1}, {"8.0", 1},    {"8.0a1", 1},  {"7.5p1", 0}, {"7.5p2", 1},
      {"7.4", -1},  {"7.5a2", -1}, {"7.5b3", -1}, {"7.5", -1},  {"7.6", 1},
  };
  for (const Case& c : cases) {
    TestInterp interp(TestInterp::kWithLibrary);
    FakePatchLevel(interp, c.level);
    InterpVersion version;
    ParseInterpVersion(interp.get(), &version);
    EXPECT_EQ(CompareInterpVersion(&version, 7, 5, 2, 1), c.expected) << c.level;
  }
  // An unsigned comparison would take -1 for a huge major number and return 1.
  const InterpVersion negative = {-1, 0, 0, 0};
  EXPECT_EQ(CompareInterpVersion(&negative, 0, 0, 0, 0), -1) << "fields are signed";
}
