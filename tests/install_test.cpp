// Installation with cmake --install.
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
  // A command ended by a signal has no exit status; -1 keeps it from passing for success.
  return run.exited ? run.status : -1;
}

}  // namespace

// Installed into a prefix, glimor finds the installed script library: in
// the default layout beside bin/, in the Debian layout beside Tcl's library
// (here the prefix's share/tcltk, with links to the system's Tcl and Tk).
TEST(Install, IntoATemporaryPrefixFindsTheInstalledLibrary) {
  SKIP_WITHOUT_XVFB(TestDisplay());
  TempDir root;
  // The space in the prefix is deliberate: it shows whether the shell command, the desktop entry
  // and the library search cope with such a path.
  std::string prefix = root / "glimor prefix";
  ASSERT_EQ(Shell(CMAKE_COMMAND " --install " BUILD_DIR " --prefix " + ShellQuote(prefix) +
                  " >/dev/null"),
            0);

  const std::string library = prefix + "/" LIBRARY_DESTINATION;
  for (const std::string& file :
       {std::string(BINDIR "/glimor"), std::string(LIBRARY_DESTINATION "/velor0.0/velor.tcl"),
        std::string(DATADIR "/applications/glimor.desktop"),
        std::string(DATADIR "/metainfo/org.example.glimor.metainfo.xml"),
        std::string(DATADIR "/icons/hicolor/48x48/apps/glimor.png"),
        std::string(DATADIR "/icons/hicolor/scalable/apps/glimor.svg"),
        std::string(MANDIR "/man1/glimor.1"), std::string(DOCDIR "/INSTALL")}) {
    EXPECT_TRUE(fs::exists(fs::path(prefix) / file)) << file;
  }
  std::string entry = prefix + "/" DATADIR "/applications/glimor.desktop";
  // The prefix is first named at install time, so the entry must be completed then. The path is
  // quoted because of its space, and the newlines around it make the whole line match.
  EXPECT_NE(ReadFile(entry).find("\nExec=\"" + prefix + "/" BINDIR "/glimor\"\n"),
            std::string::npos)
      << ReadFile(entry);
  EXPECT_NE(ReadFile(entry).find("\nStartupWMClass=Velor\n"), std::string::npos);

  std::string tcltk = TEST_TCLTK;
  // When the library is not in prefix/library, it is to be found through Tcl's own directory. The
  // links are recreated beside it and Tcl is pointed there, so the search starts from the prefix
  // and not from the system.
  if (library != prefix + "/library") {
    for (const char* name : {"tcl8.6", "tk8.6"}) {
      fs::create_symlink(fs::read_symlink(tcltk + "/" + name), library + "/" + name);
    }
    tcltk = library;
  }
  MainWindowAnswers started = StartAndAsk(
      prefix + "/" BINDIR "/glimor", {"set zel_library", "image names"}, GlimorEnvironment(tcltk));
  // The answers are indexed below in the order the scripts were given, so stop here if no window
  // came up.
  ASSERT_TRUE(started.window) << started.run.err;
  EXPECT_EQ(started.answers[0], library) << "not the installed library";
  EXPECT_NE(started.answers[1].find("ZEL_GlimorIcon"), std::string::npos) << started.answers[1];
  EXPECT_EQ(started.run.status, 0) << started.run.err;
  // Placed last, so a missing validator skips this one check after the others have run.
  SKIP_WITHOUT_PROGRAM("desktop-file-validate");
  EXPECT_EQ(Shell("desktop-file-validate " + ShellQuote(entry)), 0);
}

TEST(ManualPage, RendersWithoutWarnings) {
  SKIP_WITHOUT_PROGRAM("man");
  // The order of the redirections matters: stderr goes to the pipe first, then the rendered page
  // is discarded, leaving only warnings.
  std::string warnings =
      ShellOutput("man --warnings -l " SOURCE_DIR "/data/glimor.1 2>&1 >/dev/null | head -1");
  EXPECT_EQ(warnings, "");
  std::string text = ShellOutput("MANWIDTH=200 man -l " SOURCE_DIR
                                 "/data/glimor.1 2>/dev/null | grep -c VELOR_LIBRARY");
  EXPECT_NE(text, "0");
}
