// ParseInterpVersion: patch levels read from the interpreter, with the
// marked-up text it leaves in junk.
#include "shell/startup/parse_interp_version.h"

#include <string>

#include <gtest/gtest.h>

#include "misc/misc.h"
#include "tests/support/test_interp.h"

TEST(ParseInterpVersion, WorkedExamples) {
  struct Case {
    const char* level;
    const char* marked;
    // The expected kind is 0 for a, 1 for b and 2 for p. A level with a minor number but no letter
    // also expects 2, so 8.0.3 gives {8, 0, 2, 0} without its 3, while a bare 8 expects 0.
    InterpVersion version;
  } cases[] = {
      {"8.0p2", "8:.:0:p:2", {8, 0, 2, 2}},
      {"8.0b1", "8:.:0:b:1", {8, 0, 1, 1}},
      {"8.0a2", "8:.:0:a:2", {8, 0, 0, 2}},
      {"8.0", "8:.:0", {8, 0, 2, 0}},
      {"7.6", "7:.:6", {7, 6, 2, 0}},
      {"8.0.3", "8:.:0:.:3", {8, 0, 2, 0}},
      {"8", "8", {8, 0, 0, 0}},
      {"", "", {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    // A fresh interpreter per case keeps one case's junk from satisfying the next.
    TestInterp interp(TestInterp::kWithLibrary);
    FakePatchLevel(interp, "{" + std::string(c.level) + "}");
    // No case expects a 9, so a field left unset fails below, even where zeros are expected.
    InterpVersion version = {9, 9, 9, 9};
    ParseInterpVersion(interp.get(), &version);
    EXPECT_EQ(interp.Eval("set junk"), c.marked) << c.level;
    EXPECT_EQ(version.major, c.version.major) << c.level;
    EXPECT_EQ(version.minor, c.version.minor) << c.level;
    EXPECT_EQ(version.kind, c.version.kind) << c.level;
    EXPECT_EQ(version.serial, c.version.serial) << c.level;
  }
}
