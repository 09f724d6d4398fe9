// ToNativeFilename and OpenNativeFile, with and without a shared
// interpreter: names joined by the interpreter's file join, nothing in them run.
#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "misc/misc.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_interp.h"

namespace {

// ToNativeFilename rewrites its argument in place, so the name is copied into a String first and
// the caller's text stays usable as the expected value.
std::string Native(const std::string& name) {
  String s(name.c_str());
  ToNativeFilename(s);
  return s.Text();
}

}  // namespace

// The name is split as a Tcl list, so a blank separates components unless braces hold it. The last
// two cases are not well-formed lists (open brace, open quote) and come back unchanged.
TEST_F(SharedInterp, ToNativeFilenameJoinsListComponents) {
  struct Case {
    std::string name;
    std::string expected;
  } cases[] = {
      {"a/b c", "a/b/c"},
      {"{dir with blanks} file.txt", "dir with blanks/file.txt"},
      {"/abs//path/", "/abs/path"},
      {"", ""},
      {"a {b", "a {b"},
      {"a \"b", "a \"b"},
  };
  for (const Case& c : cases) EXPECT_EQ(Native(c.name), c.expected) << c.name;
}

TEST_F(SharedInterp, ToNativeFilenameRunsNothingInTheName) {
  // Both names exist, so a substitution would show: boom would set ran, and $secret would become
  // S.
  interp.Eval("proc boom {args} {set ::ran 1; return X}; set secret S");
  EXPECT_EQ(Native("[boom] $secret x]y ${secret}"), "[boom]/$secret/x]y/${secret}");
  EXPECT_EQ(Native("{[boom]}"), "[boom]");
  EXPECT_EQ(interp.Eval("info exists ran"), "0");
}

TEST_F(SharedInterp, ToNativeFilenameLengthLimitIs4064) {
  for (size_t length : {4064, 4065}) {
    // The suffix has four characters, so the name is exactly length long. At 4064 the double slash
    // collapses; at 4065 the name is left alone.
    std::string name = std::string(length - 4, 'n') + "//xy";
    std::string expected = length == 4064 ? std::string(length - 4, 'n') + "/xy" : name;
    EXPECT_EQ(Native(name), expected) << length;
  }
  // Quoting can make a name within the limit longer than 4096 characters.
  std::string braces;
  for (int i = 0; i < 1000; ++i) braces += "\\{ ";
  // The name has 3000 characters. Each element is a single brace: 1000 braces and 999 slashes give
  // 1999.
  EXPECT_EQ(Native(braces).size(), 1000u * 2 - 1) << "every component reached file join";
}

TEST(ToNativeFilename, WithoutInterpreterChangesNothing) { EXPECT_EQ(Native("a b//c"), "a b//c"); }

TEST(OpenNativeFile, OpensTheConvertedNameOrGivesNull) {
  TempDir dir;
  WriteFile(dir / "plain name", "content");
  FILE* file = OpenNativeFile((dir / "plain name").c_str(), "r");
  ASSERT_NE(file, nullptr) << "without an interpreter the path is used as it is";
  std::fclose(file);
  EXPECT_EQ(OpenNativeFile((dir / "missing").c_str(), "r"), nullptr);

  TestInterp interp;
  interp.Share();
  WriteFile(dir / "sub/file", "x");
  // The list has three elements, the directory, sub and file, which join to the file written
  // above.
  file = OpenNativeFile((dir.path() + " sub file").c_str(), "r");
  EXPECT_NE(file, nullptr) << "components joined by the interpreter";
  if (file) std::fclose(file);
}
