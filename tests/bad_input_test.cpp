// glimor given broken script libraries and hostile surroundings: each case
// ends with a clear outcome and nothing lost.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "tests/support/glimor_run.h"
#include "tests/support/other_user.h"
#include "tests/support/temp_dir.h"
#include "tests/support/xserver.h"

namespace fs = std::filesystem;

namespace {

// Gives each test its own temporary prefix with an installed binary, and the path at which that
// binary looks for its initialisation script. A test puts something at that path, or changes the
// launch settings, then runs the program and checks the status, the output and whether the box
// showed. SetUp writes no script: a test that needs one must create it before the run.
class BadInput : public ::testing::Test {
 protected:
  void SetUp() override {
    SKIP_WITHOUT_XVFB(TestDisplay());
    binary = InstallBinary(prefix.path());
    library = prefix / "library";
    script = library + "/velor0.0/velor.tcl";
  }
  GlimorLaunch Launch() const {
    GlimorLaunch launch;
    launch.binary = binary;
    return launch;
  }
  GlimorOutcome Run() const { return RunGlimor(Launch()); }
  TempDir prefix;
  std::string binary, library, script;
};

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

}  // namespace

TEST_F(BadInput, InitScriptThatIsADirectoryIsAnErrorEntry) {
  // This makes velor.tcl itself a directory, along with its parents, so the path exists but
  // reading it fails.
  fs::create_directories(script);
  GlimorOutcome run = Run();
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(run.shown);
  EXPECT_TRUE(Contains(run.err, "Can't find a usable initialization script")) << run.err;
  EXPECT_TRUE(Contains(run.err, script + ":\n\tcouldn't read file \"" + script +
                                    "\": illegal operation on a directory"))
      << run.err;
}

TEST_F(BadInput, UnreadableInitScriptIsAnErrorEntry) {
  WriteLibrary(library, "proc _ZEL_StartGui {} {exit 0}\n");
  // Mode 0 shuts out the owner too, which is enough for an ordinary user; root needs the detour
  // below.
  chmod(script.c_str(), 0);
  GlimorLaunch launch = Launch();
  if (geteuid() == 0) {
    // root reads any file: run as nobody, who can reach the files but not read the script.
    for (const fs::path& p : {fs::path(prefix.path()), fs::path(prefix / "bin"), fs::path(library),
                              fs::path(library) / "velor0.0"}) {
      chmod(p.c_str(), 0755);
    }
    std::string closed = ClosedToOtherUser(library + "/velor0.0");
    if (!closed.empty()) GTEST_SKIP() << "nobody cannot enter " << closed;
    // Tcl's and Tk's libraries through links nobody can reach (the build
    // tree's may lie where only root may enter), so the search still sees no
    // script library installed on the machine.
    const std::string tcltk = prefix / "tcltk";
    fs::create_directories(tcltk);
    chmod(tcltk.c_str(), 0755);
    for (const char* name : {"tcl8.6", "tk8.6"}) {
      fs::create_symlink(fs::canonical(fs::path(TEST_TCLTK) / name), fs::path(tcltk) / name);
    }
    // This replaces the whole environment, so HOME must be set after it.
    launch.env = GlimorEnvironment(tcltk);
    // The test's own directory: the build tree may lie where only root may enter.
    launch.cwd = prefix.path();
    // setpriv becomes the program launched, and the real command follows its options as further
    // arguments. It changes the user and group and drops the supplementary groups, so no leftover
    // group membership can open the script.
    launch.binary = "/usr/bin/setpriv";
    const std::string id = std::to_string(kOtherUserId);
    launch.args = {"--reuid=" + id, "--regid=" + id, "--clear-groups"};
    for (const std::string& word : TargetCommand(binary)) launch.args.push_back(word);
    launch.env["HOME"] = "/";
  }
  GlimorOutcome run = RunGlimor(launch);
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_TRUE(
      Contains(run.err, script + ":\n\tcouldn't read file \"" + script + "\": permission denied"))
      << run.err;
}

TEST_F(BadInput, BinaryGarbageInitScriptIsAnErrorEntry) {
  // The fixed seed yields the same bytes on every run, so a failure can be repeated.
  std::mt19937 random(7);
  // The text opens a quoted word and a command substitution before the random bytes begin.
  std::string garbage = "\"{[";
  for (int i = 0; i < 4096; ++i) garbage += static_cast<char>(random() % 256);
  WriteLibrary(library, garbage);
  GlimorOutcome run = Run();
  EXPECT_EQ(run.status, 1);
  // Only the heading and the script's path are compared, because the parser's own message depends
  // on the bytes.
  EXPECT_TRUE(Contains(run.err, "Error details:\n---------------------------\n" + script + ":\n\t"))
      << run.err;
}

TEST_F(BadInput, VeryLongLibraryVariableIsDroppedQuietly) {
  WriteLibrary(library, "proc _ZEL_StartGui {} {puts started; exit 0}\n");
  GlimorLaunch launch = Launch();
  // The value is 5000 bytes long, beyond Linux's path limit of 4096, so no file can be opened
  // through it. The run must still find the library under the prefix.
  launch.env["VELOR_LIBRARY"] = "/" + std::string(4999, 'v');
  GlimorOutcome run = RunGlimor(launch);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "started\n");
}

TEST_F(BadInput, InitScriptExitEndsWithItsStatus) {
  WriteLibrary(library, "exit 3\n");
  GlimorOutcome run = Run();
  // The exited flag tells a normal exit from death by a signal; in the second case status holds
  // the signal's number, as the SIGTERM test below shows.
  EXPECT_TRUE(run.exited);
  EXPECT_EQ(run.status, 3);
  EXPECT_FALSE(run.shown);
}

TEST_F(BadInput, HugeErrorTextIsCutTo4095Characters) {
  // The message is 16 times 6400, or 102400, characters long, far more than the panic text can
  // hold.
  WriteLibrary(library, "proc _ZEL_StartGui {} {error [string repeat {0123456789abcdef} 6400]}\n");
  GlimorOutcome run = Run();
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(run.shown);
  // The heading takes 34 characters. Adding 16 at a time passes the limit at 34 + 254 * 16 = 4098,
  // and the cut to 4095 then drops the last three digits. The newline comes on top, as it is
  // written after the cut text.
  std::string full = "Unable to create user interface:\n\n";
  while (full.size() < 4095) full += "0123456789abcdef";
  EXPECT_EQ(run.err, full.substr(0, 4095) + "\n");
}

TEST_F(BadInput, TerminatedWhileTheBoxShowsLeavesNothingBehind) {
  WriteLibrary(library, "error broken\n");
  GlimorLaunch launch = Launch();
  // Without this the run would dismiss the box itself, and the program could end before the signal
  // arrives.
  launch.pressReturn = false;
  pid_t seen = 0;
  launch.whileShown = [&](pid_t pid, const std::string&) {
    seen = pid;
    kill(pid, SIGTERM);
  };
  GlimorOutcome run = RunGlimor(launch);
  // This must stop the test: with seen still 0, the group check below would probe the test's own
  // process group and find it alive.
  ASSERT_NE(seen, 0) << "the box never showed";
  EXPECT_FALSE(run.timedOut);
  EXPECT_FALSE(run.exited);
  EXPECT_EQ(run.status, SIGTERM);
  // Signal 0 delivers nothing and only asks whether the group has a member left; a negative number
  // names a group.
  EXPECT_NE(kill(-seen, 0), 0) << "a process of its group is still there";
  EXPECT_TRUE(Contains(run.err, "Velor init error:")) << "the reason was written before the box";
}
