// Installation with cmake --install and the Debian package's contents.
#include <unistd.h>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/glimor_run.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/xserver.h"

namespace fs = std::filesystem;

namespace {

// Runs the command line; returns its exit status (non-zero when it did not exit).
int Shell(const std::string& command) {
  ProcessResult run = RunShell(command);
  return run.exited ? run.status : -1;
}

}  // namespace

TEST(Install, IntoATemporaryPrefixFindsTheInstalledLibrary) {
  SKIP_WITHOUT_XVFB(TestDisplay());
  TempDir root;
  std::string prefix = root / "glimor prefix";
  ASSERT_EQ(Shell(CMAKE_COMMAND " --install " BUILD_DIR " --prefix " + ShellQuote(prefix) +
                  " >/dev/null"),
            0);

  for (const char* file :
       {"bin/glimor", "library/velor0.0/velor.tcl", "library/velor0.0/glimor-48.png",
        "share/applications/glimor.desktop", "share/icons/hicolor/48x48/apps/glimor.png",
        "share/icons/hicolor/scalable/apps/glimor.svg", "share/man/man1/glimor.1",
        "share/doc/glimor/INSTALL"}) {
    EXPECT_TRUE(fs::exists(fs::path(prefix) / file)) << file;
  }
  std::string entry = prefix + "/share/applications/glimor.desktop";
  EXPECT_EQ(Shell("desktop-file-validate " + ShellQuote(entry)), 0);
  EXPECT_NE(ReadFile(entry).find("\nExec=\"" + prefix + "/bin/glimor\"\n"), std::string::npos)
      << ReadFile(entry);
  EXPECT_NE(ReadFile(entry).find("\nStartupWMClass=Velor\n"), std::string::npos);

  MainWindowAnswers started =
      StartAndAsk(prefix + "/bin/glimor", {"set zel_library", "image names"});
  ASSERT_TRUE(started.window) << started.run.err;
  EXPECT_EQ(started.answers[0], prefix + "/library") << "not the build tree's library";
  EXPECT_NE(started.answers[1].find("ZEL_GlimorIcon"), std::string::npos) << started.answers[1];
  EXPECT_EQ(started.run.status, 0) << started.run.err;
}

TEST(ManualPage, RendersWithoutWarnings) {
  std::string warnings =
      ShellOutput("man --warnings -l " SOURCE_DIR "/data/glimor.1 2>&1 >/dev/null | head -1");
  EXPECT_EQ(warnings, "");
  std::string text = ShellOutput("MANWIDTH=200 man -l " SOURCE_DIR
                                 "/data/glimor.1 2>/dev/null | grep -c VELOR_LIBRARY");
  EXPECT_NE(text, "0");
}

TEST(Package, HasTheDebianLayoutAndDependencies) {
  std::string deb = ShellOutput("ls " BUILD_DIR "/deb/glimor_*.deb 2>/dev/null");
  ASSERT_FALSE(deb.empty()) << "tools/package.sh made no package";
  std::string contents = ShellOutput("dpkg-deb -c " + deb + " | awk '{print $6}' | tr '\\n' ' '");
  for (const char* path :
       {"./usr/bin/glimor ", "./usr/share/tcltk/velor0.0/velor.tcl ",
        "./usr/share/applications/glimor.desktop ",
        "./usr/share/icons/hicolor/48x48/apps/glimor.png ", "./usr/share/man/man1/glimor.1.gz ",
        "./usr/share/doc/glimor/copyright ", "./usr/share/doc/glimor/changelog.gz "}) {
    EXPECT_NE(contents.find(path), std::string::npos) << path << " missing from " << contents;
  }
  EXPECT_EQ(contents.find("./usr/library"), std::string::npos);
  // Installation instructions have no place in a package.
  EXPECT_EQ(contents.find("INSTALL"), std::string::npos) << contents;
  std::string depends = ShellOutput("dpkg-deb -f " + deb + " Depends");
  EXPECT_NE(depends.find("libtcl8.6"), std::string::npos) << depends;
  EXPECT_NE(depends.find("libtk8.6"), std::string::npos) << depends;

  TempDir root;
  ASSERT_EQ(Shell("dpkg-deb -x " + deb + " " + root.path()), 0);
  std::string entry = root / "usr/share/applications/glimor.desktop";
  EXPECT_EQ(Shell("desktop-file-validate " + entry), 0);
  EXPECT_NE(ReadFile(entry).find("\nExec=/usr/bin/glimor\n"), std::string::npos) << ReadFile(entry);
  EXPECT_EQ(ShellOutput("man --warnings -l " + root / "usr/share/man/man1/glimor.1.gz" +
                        " 2>&1 >/dev/null"),
            "");
}
