// The Debian package installed for real: it starts and finds its library,
// and removing it leaves none of its files. Runs alone (the installed
// library would be found by every other test's search), only as root and
// only when asked for with GLIMOR_TEST_PACKAGE_INSTALL=1 (as CI does): it
// changes the machine it runs on.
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
    GTEST_SKIP() << "installs on this machine: set GLIMOR_TEST_PACKAGE_INSTALL=1 to run it";
  }
  if (geteuid() != 0) GTEST_SKIP() << "installing a package needs root";
  SKIP_WITHOUT_XVFB(TestDisplay());
  std::string deb = ShellOutput("ls " BUILD_DIR "/deb/glimor_*.deb 2>/dev/null");
  ASSERT_FALSE(deb.empty());
  RunShell("dpkg --purge glimor >/dev/null 2>&1");
  ASSERT_EQ(RunShell("dpkg -i " + deb + " >/dev/null").status, 0);
  std::string files = ShellOutput("dpkg -L glimor | tr '\\n' ' '");

  MainWindowAnswers started = StartAndAsk("/usr/bin/glimor", {"set zel_library"});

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
