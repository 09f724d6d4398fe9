// The installed glimor package: it starts and finds its library, and
// removing it leaves none of its files. Runs only where glimor's package may
// be removed, as root and when asked for with GLIMOR_TEST_PACKAGE_INSTALL=1:
// the package check sets it inside the private mount namespace where it
// installs the packages. It runs alone, since it removes the package.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/glimor_run.h"
#include "tests/support/process.h"
#include "tests/support/xserver.h"

TEST(PackageInstall, StartsFindsItsLibraryAndRemovesCleanly) {
  const char* asked = std::getenv("GLIMOR_TEST_PACKAGE_INSTALL");
  if (asked == nullptr || std::string(asked) != "1") {
    GTEST_SKIP() << "removes the installed package: set GLIMOR_TEST_PACKAGE_INSTALL=1 to run it";
  }
  if (geteuid() != 0) GTEST_SKIP() << "removing a package needs root";
  SKIP_WITHOUT_XVFB(TestDisplay());
  ASSERT_EQ(ShellOutput("dpkg-query -W -f '${Status}' glimor 2>/dev/null"), "install ok installed");
  std::string files = ShellOutput("dpkg -L glimor | tr '\\n' ' '");

  // The machine's own Tcl and Tk: the search ends beside them.
  MainWindowAnswers started =
      StartAndAsk("/usr/bin/glimor", {"set zel_library"}, BaseEnvironment());

  int purged = RunShell("dpkg --purge glimor >/dev/null").status;
  EXPECT_TRUE(started.window) << started.run.err;
  EXPECT_EQ(started.answers, std::vector<std::string>{"/usr/share/tcltk"});
  EXPECT_EQ(started.run.status, 0);
  ASSERT_EQ(purged, 0);
  std::istringstream paths(files);
  for (std::string path; paths >> path;) {
    if (std::filesystem::is_directory(path)) continue;  // shared directories stay
    EXPECT_FALSE(std::filesystem::exists(path)) << path << " left behind";
  }
  EXPECT_FALSE(std::filesystem::exists("/usr/share/tcltk/velor0.0"));
}
