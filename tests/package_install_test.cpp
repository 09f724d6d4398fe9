// The Debian package installed for real: it starts and finds its library,
// and removing it leaves none of its files. Runs alone (the installed
// library would be found by every other test's search) and only as root.
#include <unistd.h>

#include <filesystem>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/glimor_run.h"
#include "tests/support/xserver.h"

TEST(PackageInstall, StartsFindsItsLibraryAndRemovesCleanly) {
  if (geteuid() != 0) GTEST_SKIP() << "installing a package needs root";
  if (TestDisplay().empty()) GTEST_SKIP() << "Xvfb could not be started";
  std::string deb = ShellOutput("ls " SOURCE_DIR "/build-deb/glimor_*.deb 2>/dev/null");
  ASSERT_FALSE(deb.empty());
  std::system("dpkg --purge glimor >/dev/null 2>&1");
  ASSERT_EQ(std::system(("dpkg -i " + deb + " >/dev/null").c_str()), 0);
  std::string files = ShellOutput("dpkg -L glimor | tr '\\n' ' '");

  std::string library;
  bool window = false;
  ProcessOptions options;
  options.argv = {"/usr/bin/glimor"};
  options.env = BaseEnvironment();
  options.env["DISPLAY"] = TestDisplay();
  options.whileRunning = [&](pid_t) {
    if (WaitForWindow(TestDisplay(), "Glimor", 0).empty()) return true;
    window = true;
    library = AskGlimor(TestDisplay(), "set zel_library");
    AskGlimor(TestDisplay(), "after 100 ZEL_Quit");
    return false;
  };
  ProcessResult run = RunProcess(options);

  int purged = std::system("dpkg --purge glimor >/dev/null");
  EXPECT_TRUE(window) << run.err;
  EXPECT_EQ(library, "/usr/share/tcltk");
  EXPECT_EQ(run.status, 0);
  ASSERT_EQ(purged, 0);
  std::istringstream paths(files);
  for (std::string path; paths >> path;) {
    if (std::filesystem::is_directory(path)) continue;  // shared directories stay
    EXPECT_FALSE(std::filesystem::exists(path)) << path << " left behind";
  }
  EXPECT_FALSE(std::filesystem::exists("/usr/share/tcltk/velor0.0"));
}
