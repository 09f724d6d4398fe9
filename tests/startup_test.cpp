// End-to-end start-up of the built glimor under a private X server.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/glimor_run.h"
#include "tests/support/temp_dir.h"
#include "tests/support/xserver.h"

namespace fs = std::filesystem;

namespace {

// Loading this script only defines the procedure; glimor calls it afterwards. It prints name=value
// lines, which the tests read with LineValue, and exits with 0 before an interface is built.
const char kReportingLibrary[] = R"tcl(
proc _ZEL_StartGui {} {
    puts "library=$::zel_library"
    puts "pwd=[pwd]"
    puts "argv0=$::argv0"
    puts "argv=$::argv"
    puts "executable=[info nameofexecutable]"
    exit 0
}
)tcl";

const char kSearchHeader[] =
    "Velor init error:\n\nVelor initialization failure.\n\nCan't find a usable "
    "initialization script, velor0.0/velor.tcl,\nin the following "
    "directories:\n\n";
const char kSearchMiddle[] =
    "\n\nVelor probably hasn't been installed properly.\n\nEither (re-)install "
    "Velor, or set the environment variable VELOR_LIBRARY\nto the name of a "
    "directory containing  an error-free velor0.0/velor.tcl. \n\nError "
    "details:\n---------------------------\n";

// Directory lines are joined by newlines without one at the end, because the middle part starts
// with the blank line: "/a\n/b" is right, "/a\n/b\n" is not. With empty details the result is the
// fixed beginning of the message, which tests use as a prefix.
std::string SearchFailure(const std::string& directoryLines, const std::string& details) {
  return kSearchHeader + directoryLines + kSearchMiddle + details;
}

std::string InitScript(const std::string& library) {
  return (fs::path(library) / "velor0.0" / "velor.tcl").string();
}

// Runs the built glimor with its shipped library on the test display and
// calls withMainWindow once, with the X id of its main window, as soon as
// that shows; returns how glimor ended.
ProcessResult RunShippedGlimor(const std::function<void(const std::string&)>& withMainWindow) {
  // The result is a plain ProcessResult without the window fields of GlimorOutcome, so callers
  // that need to know whether the window appeared set a flag of their own in the callback.
  GlimorLaunch launch;
  launch.waitFor = "Glimor";
  // Return stays unpressed, leaving it to the callback to decide what the main window receives.
  launch.pressReturn = false;
  launch.whileShown = [&](pid_t, const std::string& window) { withMainWindow(window); };
  return RunGlimor(launch);
}

// Each test gets its own copy of the binary under a temporary prefix. The library search looks in
// the prefix's library directory, so a test controls that candidate by what it writes there.
class Startup : public ::testing::Test {
 protected:
  void SetUp() override {
    SKIP_WITHOUT_XVFB(TestDisplay());
    binary = InstallBinary(prefix.path());
  }
  // A launch of the copied binary, with VELOR_LIBRARY set when given.
  GlimorLaunch Launch(const std::string& library = "") const {
    // An empty argument adds no VELOR_LIBRARY, so the search then starts with the directories
    // derived from the executable.
    GlimorLaunch launch;
    launch.binary = binary;
    if (!library.empty()) launch.env["VELOR_LIBRARY"] = library;
    return launch;
  }
  TempDir prefix;
  std::string binary;
};

}  // namespace

TEST_F(Startup, FailedSearchListsDirectoriesAndBothErrorsInOrder) {
  TempDir env;
  WriteLibrary(env.path(), "error {first broken}\n");
  WriteLibrary(prefix / "library", "set x 1\nerror {second broken}\n");
  GlimorLaunch launch = Launch(env.path());

  GlimorOutcome run = RunGlimor(launch);

  EXPECT_TRUE(run.exited && run.status == 1) << run.status;
  EXPECT_TRUE(run.shown && run.aliveWhileShown);
  std::string lines = env.path() + "\n" + (prefix / "library") + "\n" + TEST_TCLTK;
  std::string first =
      InitScript(env.path()) + ":\n\tfirst broken\n\nfirst broken\n    while executing\n";
  std::string second =
      InitScript(prefix / "library") + ":\n\tsecond broken\n\nsecond broken\n    while executing\n";
  ASSERT_EQ(run.err.substr(0, SearchFailure(lines, "").size()), SearchFailure(lines, ""));
  std::string details = run.err.substr(SearchFailure(lines, "").size());
  EXPECT_EQ(details.find(first), 0u) << details;
  size_t secondAt = details.find(second);
  ASSERT_NE(secondAt, std::string::npos) << details;
  EXPECT_EQ(details.substr(secondAt - 2, 2), "\n\n");
  EXPECT_EQ(details.substr(details.size() - 3), "\n\n\n") << "entry, blank line, panic newline";
}

TEST_F(Startup, NoLoadableScriptGivesEmptyDetails) {
  TempDir env;
  fs::create_directories(prefix / "library");  // a candidate without velor0.0
  GlimorLaunch launch = Launch(env / "does-not-exist");

  GlimorOutcome run = RunGlimor(launch);

  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, SearchFailure((prefix / "library") + "\n" + TEST_TCLTK, "") + "\n");
}

TEST_F(Startup, SameDirectoryTextIsTriedOnceAnotherSpellingAgain) {
  WriteLibrary(prefix / "library", "error broken\n");
  struct Case {
    std::string variable;
    std::string lines;
    size_t entries;
  } cases[] = {
      {prefix / "library", (prefix / "library") + "\n", 1},
      {(prefix / "library") + "/", (prefix / "library") + "/\n" + (prefix / "library") + "\n", 2},
  };
  for (const Case& c : cases) {
    GlimorLaunch launch = Launch(c.variable);
    GlimorOutcome run = RunGlimor(launch);
    EXPECT_EQ(run.status, 1) << c.variable;
    std::string expected = SearchFailure(c.lines + TEST_TCLTK, "");
    EXPECT_EQ(run.err.substr(0, expected.size()), expected) << c.variable;
    size_t entries = 0;
    for (size_t at = run.err.find(":\n\tbroken\n\n"); at != std::string::npos;
         at = run.err.find(":\n\tbroken\n\n", at + 1)) {
      ++entries;
    }
    EXPECT_EQ(entries, c.entries) << c.variable;
  }
}

TEST_F(Startup, VariableDirectoryWinsAndIsKeptTextForText) {
  TempDir env;
  // Blanks, brackets and a dollar sign would be split or substituted if the path were pasted
  // unquoted into a Tcl script; the library must report it unchanged.
  std::string odd = env / "dir with [brackets] and $dollar";
  WriteLibrary(odd, kReportingLibrary);
  WriteLibrary(prefix / "library", "error {must not be tried}\n");
  GlimorLaunch launch = Launch(odd);

  GlimorOutcome run = RunGlimor(launch);

  EXPECT_TRUE(run.exited && run.status == 0) << run.err;
  EXPECT_EQ(LineValue(run.out, "library"), odd);
  // A successful load shows no box, and the failing second candidate is not reached.
  EXPECT_FALSE(run.shown);
}

TEST_F(Startup, LaterCandidateLoadsWhenEarlierOneFails) {
  TempDir env;
  WriteLibrary(env.path(), "error {first broken}\n");
  WriteLibrary(prefix / "library", kReportingLibrary);
  GlimorLaunch launch = Launch(env.path());

  GlimorOutcome run = RunGlimor(launch);

  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(LineValue(run.out, "library"), prefix / "library");
  // The error of an earlier candidate is dropped once a later one loads; it matters only when the
  // whole search fails.
  EXPECT_EQ(run.err.find("first broken"), std::string::npos) << run.err;
}

// The opt-in diagnostic names each candidate tried and why it did not do,
// before the one that loads; without it nothing is said (above).
TEST_F(Startup, LibraryTraceNamesEachCandidateAndItsFailure) {
  TempDir env;
  WriteLibrary(env.path(), "error {first broken}\n");
  WriteLibrary(prefix / "library", kReportingLibrary);
  GlimorLaunch launch = Launch(env.path());
  launch.env["VELOR_LIBRARY_TRACE"] = "1";

  GlimorOutcome run = RunGlimor(launch);

  EXPECT_EQ(run.status, 0) << run.err;
  std::string first = env / "velor0.0/velor.tcl", second = prefix / "library/velor0.0/velor.tcl";
  EXPECT_EQ(run.err.rfind("library candidate " + env.path() + ": " + first +
                              " failed:\nfirst broken\n    while executing\n",
                          0),
            0u)
      << run.err;
  EXPECT_NE(run.err.find("\nlibrary candidate " + prefix / "library" + ": " + second + " loaded\n"),
            std::string::npos)
      << run.err;
}

TEST_F(Startup, CommandLineAndWorkingDirectoryPlayNoPart) {
  WriteLibrary(prefix / "library", kReportingLibrary);
  TempDir elsewhere;
  // A program called velor on PATH and a start through a symbolic link in
  // another directory must not change which executable the search sees.
  WriteFile(elsewhere / "path/velor", "#!/bin/sh\nexit 0\n");
  fs::permissions(elsewhere / "path/velor", fs::perms::owner_all);
  fs::create_directories(elsewhere / "links");
  fs::create_symlink(binary, elsewhere / "links/glimor");
  // Launch() would start the installed copy directly; here the binary must be the symbolic link.
  GlimorLaunch launch;
  launch.binary = elsewhere / "links/glimor";
  launch.args = {"--anything", "script.tcl"};
  launch.cwd = elsewhere.path();
  // The decoy directory goes in front, so a lookup of "velor" along PATH would find the decoy
  // first.
  launch.env["PATH"] = (elsewhere / "path") + ":" + launch.env["PATH"];

  GlimorOutcome run = RunGlimor(launch);

  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(LineValue(run.out, "pwd"), fs::canonical(elsewhere.path()).string());
  // argv0 is the fixed name and argv is empty even though two arguments were passed: the command
  // line does not reach the script.
  EXPECT_EQ(LineValue(run.out, "argv0"), "velor");
  EXPECT_EQ(LineValue(run.out, "argv"), "");
  // The link is resolved to the installed binary, and the library directory follows from that
  // location instead of from the link's directory.
  EXPECT_EQ(LineValue(run.out, "executable"), fs::canonical(binary).string());
  EXPECT_EQ(LineValue(run.out, "library"), fs::canonical(prefix.path()).string() + "/library");
}

// Child interpreters asking for Tk, each case printing "name=result";
// glimor runs them from its script library, wish from a script file.
const char kChildTkCases[] = R"tcl(
proc case {name script} {
    if {[catch {uplevel #0 $script} result]} {
        set result "error: $result ($::errorCode)"
    }
    puts "$name=$result"
}
case trusted {
    interp create trusted
    load {} Tk trusted
    trusted eval {button .b; pack .b; update}
    list [trusted eval {winfo ismapped .b}] [expr {[lsearch -exact [info loaded] {{} Tk}] >= 0}]
}
case safeBase {
    safe::loadTk [set safeBase [safe::interpCreate]]
    $safeBase eval {button .b; pack .b; update; winfo ismapped .b}
}
case safeInactive {
    $safeBase eval {tk inactive reset}
}
case safeLoad {
    set prepared [safe::interpCreate]
    safe::tkInterpInit $prepared [list -display [winfo screen .]]
    load {} Tk $prepared
    $prepared eval {label .l -text safe; pack .l; update; winfo ismapped .l}
}
case plainSafe {
    load {} Tk [interp create -safe]
}
exit 0
)tcl";

TEST_F(Startup, ChildInterpretersGetTkAsInWish) {
  // The cases become the body of the start procedure, while wish runs them at top level. Their
  // scripts go through uplevel #0, so variables are global in both, and safeInactive can use the
  // interpreter that safeBase left in $safeBase.
  WriteLibrary(prefix / "library",
               std::string("proc _ZEL_StartGui {} {\n") + kChildTkCases + "}\n");
  GlimorLaunch launch = Launch();
  launch.waitFor = "";
  GlimorOutcome glimor = RunGlimor(launch);
  ASSERT_EQ(glimor.status, 0) << glimor.err;

  TempDir scripts;
  WriteFile(scripts / "cases.tcl", std::string("wm withdraw .\n") + kChildTkCases);
  ProcessOptions options;
  options.argv = {"/usr/bin/wish8.6", scripts / "cases.tcl"};
  options.env = BaseEnvironment();
  options.env["DISPLAY"] = TestDisplay();
  ProcessResult wish = RunProcess(options);
  ASSERT_EQ(wish.status, 0) << wish.err;

  struct Case {
    const char* name;
    const char* result;
  };
  // In the trusted case the first 1 says that the child's button is mapped, the second that Tk is
  // listed as a package loaded without a file name. The two refusals include the error code after
  // the message.
  const Case cases[] = {
      {"trusted", "1 1"},
      {"safeBase", "1"},
      {"safeInactive",
       "error: resetting the user inactivity timer is not allowed in a safe interpreter "
       "(TK SAFE INACTIVITY_TIMER)"},
      {"safeLoad", "1"},
      // Tk's own policy: a safe interpreter that the Safe Base did not
      // prepare is refused by Tk itself.
      {"plainSafe", "error: not allowed (TK SAFE PERMISSION)"},
  };
  // Both programs are held to the same text, so a failure in the wish column points to the
  // installed Tk and not to glimor.
  for (const Case& c : cases) {
    EXPECT_EQ(LineValue(glimor.out, c.name), c.result) << "glimor, case " << c.name;
    EXPECT_EQ(LineValue(wish.out, c.name), c.result) << "wish, case " << c.name;
  }
}

TEST_F(Startup, StandardInputIsNeverEvaluated) {
  // The procedure returns and leaves the event loop running for 1.5 seconds, which gives a reader
  // of standard input time to act before the timer ends glimor with 0.
  WriteLibrary(prefix / "library", "proc _ZEL_StartGui {} { after 1500 {exit 0} }\n");
  GlimorLaunch launch = Launch();
  // If this line were evaluated, the status would be 7.
  launch.input = "exit 7\n";

  GlimorOutcome run = RunGlimor(launch);

  EXPECT_TRUE(run.exited);
  EXPECT_EQ(run.status, 0) << "a line on standard input was run";
}

TEST_F(Startup, MissingStartGuiIsAnInterfaceError) {
  // The script loads without an error, so the search succeeds and the failure comes only when
  // glimor calls the missing procedure. That gives another heading than the search message.
  WriteLibrary(prefix / "library", "set loaded 1\n");
  GlimorLaunch launch = Launch();

  GlimorOutcome run = RunGlimor(launch);

  EXPECT_TRUE(run.exited && run.status == 1);
  EXPECT_TRUE(run.shown && run.aliveWhileShown);
  EXPECT_EQ(run.err,
            "Unable to create user interface:\n\ninvalid command name \"_ZEL_StartGui\"\n");
}

// The panic's format is fixed: conversions in the result text are shown
// as they are. (The cut at 4095 characters is a bad-input test.)
TEST_F(Startup, ResultTextIsShownAsItIs) {
  // Used as a format, this text would make %s and %n read arguments that were not passed, and %n
  // would even write through one.
  WriteLibrary(prefix / "library", "proc _ZEL_StartGui {} { error {100%s %d %n done} }\n");
  GlimorOutcome run = RunGlimor(Launch());
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "Unable to create user interface:\n\n100%s %d %n done\n");
}

TEST(StartupWithoutDisplay, TkErrorEndsAtOnce) {
  GlimorLaunch launch;
  // Without a display no box can be shown, so the message must reach standard error and glimor
  // must end without waiting for a key.
  launch.withDisplay = false;
  launch.timeoutSeconds = 10;

  GlimorOutcome run = RunGlimor(launch);

  EXPECT_TRUE(run.exited) << "still running after 10 s";
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err,
            "Tk initialization error:\n\nno display name and no $DISPLAY environment "
            "variable\n\nAs a workaround, set the environment variable\nTK_LIBRARY to "
            "the name of a directory\ncontaining an error-free tk.tcl.\n\nFor more "
            "information see the INSTALL file.\n");
}

namespace {

// The launch run inside a private mount namespace (unshare -m keeps its
// mounts to itself) in which each of the paths is covered by an empty file
// system. Needs root.
GlimorLaunch WithPathsHidden(const GlimorLaunch& launch, const std::vector<std::string>& paths) {
  GlimorLaunch hidden = launch;
  hidden.binary = "/usr/bin/unshare";
  hidden.args = {"-m", "/bin/sh", "-c",
                 "while [ \"$1\" != -- ]; do mount -t tmpfs none \"$1\" || exit 99; shift; done\n"
                 "shift; exec \"$@\"",
                 "sh"};
  hidden.args.insert(hidden.args.end(), paths.begin(), paths.end());
  hidden.args.push_back("--");
  for (const std::string& word : TargetCommand(launch.binary)) hidden.args.push_back(word);
  hidden.args.insert(hidden.args.end(), launch.args.begin(), launch.args.end());
  return hidden;
}

// Whether the run failed to make its namespace (no privilege for it here).
bool NamespaceRefused(const GlimorOutcome& run) {
  return run.err.find("mount") != std::string::npos || run.err.find("unshare") != std::string::npos;
}

}  // namespace

// A display that accepts the connection and never answers (a listening
// socket nobody serves, like a stale forwarded display): start-up gives up
// after its bound of 20 seconds with Tk's text for a display it cannot
// reach, instead of hanging.
TEST(StartupWithoutDisplay, SilentDisplayEndsWithinTheBound) {
  int listener = socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(listener, 0);
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // An X display number n is served on TCP port 6000 + n, so display 50 means port 6050. A failed
  // bind leaves the socket unbound, so the same one can try the next number, up to 99.
  int number = 50;
  for (; number < 100; ++number) {
    address.sin_port = htons(static_cast<uint16_t>(6000 + number));
    if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) break;
  }
  ASSERT_LT(number, 100) << "no free port for a display";
  // The kernel completes connections for a listening socket even when accept is not called. The
  // client's connect therefore succeeds, and it is the reply to the X setup request that does not
  // come.
  ASSERT_EQ(listen(listener, 4), 0);
  // The numeric host makes Xlib use TCP; ":50" alone would try a local socket first.
  const std::string display = "127.0.0.1:" + std::to_string(number);
  GlimorLaunch launch;
  launch.withDisplay = false;
  launch.env["DISPLAY"] = display;
  // Longer than the 20 second bound, so a hang shows as a run cut off by the harness, while the 30
  // second check below catches an exit that comes too late.
  launch.timeoutSeconds = 40;
  auto start = std::chrono::steady_clock::now();

  GlimorOutcome run = RunGlimor(launch);

  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // The listener stays open for the whole run. Closed earlier, it would refuse the connection, and
  // start-up would fail at once without testing the bound.
  close(listener);
  EXPECT_TRUE(run.exited) << "still running after 40 s";
  EXPECT_EQ(run.status, 1);
  EXPECT_LT(seconds, 30);
  EXPECT_EQ(run.err, "Tk initialization error:\n\ncouldn't connect to display \"" + display +
                         "\"\n\nAs a workaround, set the environment variable\nTK_LIBRARY to "
                         "the name of a directory\ncontaining an error-free tk.tcl.\n\nFor more "
                         "information see the INSTALL file.\n");
}

TEST_F(Startup, MissingTclLibraryIsATclError) {
  if (geteuid() != 0) GTEST_SKIP() << "hiding the Tcl library needs root (unshare -m)";
  std::string library = ShellOutput("echo 'puts [info library]' | tclsh8.6");
  WriteLibrary(prefix / "library", kReportingLibrary);

  GlimorOutcome run = RunGlimor(WithPathsHidden(Launch(), {library}));

  if (NamespaceRefused(run)) GTEST_SKIP() << "no private mount namespace here: " << run.err;
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(run.shown) << "the box needs no script library";
  const std::string head = "Tcl initialization error:\n\nCan't find a usable init.tcl";
  EXPECT_EQ(run.err.substr(0, head.size()), head) << run.err;
  const std::string tail =
      "\n\nAs a workaround, set the environment variable\nTCL_LIBRARY to the name of "
      "a directory\ncontaining an error-free init.tcl.\n\nFor more information see "
      "the INSTALL file.\n";
  ASSERT_GT(run.err.size(), tail.size());
  EXPECT_EQ(run.err.substr(run.err.size() - tail.size()), tail);
}

// Without /proc the running file cannot be read back, and the search takes
// the path glimor was started by, links not resolved: started by its own
// path it finds its library, started through a link in another directory
// it looks beside the link.
TEST_F(Startup, WithoutProcTheSearchStartsFromTheCommandPath) {
  if (geteuid() != 0) GTEST_SKIP() << "hiding /proc needs root (unshare -m)";
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizers' runtime reads /proc and reports its absence";
#endif
  if (Emulated()) GTEST_SKIP() << "the emulator answers for /proc/self/exe itself";
  WriteLibrary(prefix / "library", kReportingLibrary);
  TempDir elsewhere;
  fs::create_directories(elsewhere / "links");
  fs::create_symlink(binary, elsewhere / "links/glimor");
  GlimorLaunch throughLink = Launch();
  throughLink.binary = elsewhere / "links/glimor";

  GlimorOutcome direct = RunGlimor(WithPathsHidden(Launch(), {"/proc"}));
  GlimorOutcome linked = RunGlimor(WithPathsHidden(throughLink, {"/proc"}));
  GlimorOutcome linkedWithProc = RunGlimor(throughLink);

  if (NamespaceRefused(direct)) GTEST_SKIP() << "no private mount namespace here: " << direct.err;
  EXPECT_EQ(direct.status, 0) << direct.err;
  EXPECT_EQ(LineValue(direct.out, "executable"), binary);
  EXPECT_EQ(LineValue(direct.out, "library"), prefix / "library");
  EXPECT_EQ(linked.status, 1);
  // Without /proc the loader cannot expand $ORIGIN in the name of the load
  // check's audit module: it says so, once before glimor's text and once
  // at the end, and starts glimor without the check.
  std::string notice =
      "ERROR: ld.so: object 'libglimor-load-check.so' cannot be loaded "
      "as audit interface: cannot open shared object file; ignored.\n";
  std::string err = linked.err;
  for (size_t at; (at = err.find(notice)) != std::string::npos;) err.erase(at, notice.size());
  EXPECT_EQ(err, SearchFailure(TEST_TCLTK, "") + "\n");
  EXPECT_EQ(linkedWithProc.status, 0) << "with /proc the link is resolved: " << linkedWithProc.err;
}

// Without /dev/null standard input becomes an empty pipe: a line waiting
// there is still never run.
TEST_F(Startup, WithoutDevNullStandardInputIsStillDetached) {
  if (geteuid() != 0) GTEST_SKIP() << "hiding /dev needs root (unshare -m)";
  WriteLibrary(prefix / "library", "proc _ZEL_StartGui {} { after 1500 {exit 0} }\n");
  GlimorLaunch launch = Launch();
  launch.input = "exit 7\n";

  GlimorOutcome run = RunGlimor(WithPathsHidden(launch, {"/dev"}));

  if (NamespaceRefused(run)) GTEST_SKIP() << "no private mount namespace here: " << run.err;
  EXPECT_TRUE(run.exited);
  EXPECT_EQ(run.status, 0) << "a line on standard input was run: " << run.err;
}

TEST(ShippedLibrary, MainWindowAppearsAndQuitEndsWithZero) {
  SKIP_WITHOUT_XVFB(TestDisplay());
  bool seen = false;
  ProcessResult run = RunShippedGlimor([&](const std::string& window) {
    seen = true;
    // The window counts as shown before its contents need be drawn, so a short wait comes before
    // the screenshot and the key.
    usleep(300000);
    SaveScreenshot(TestDisplay(), SCREENSHOT_DIR "/glimor-main-window.png");
    PressKey(TestDisplay(), "ctrl+q", window);
  });

  EXPECT_TRUE(seen) << run.err;
  EXPECT_TRUE(run.exited);
  EXPECT_EQ(run.status, 0) << run.err;
}

TEST(ShippedLibrary, ClosingTheMainWindowEndsWithZero) {
  SKIP_WITHOUT_XVFB(TestDisplay());
  bool closed = false;
  // Ends glimor through the window's close request instead of the key; both ways must give status
  // 0.
  ProcessResult run = RunShippedGlimor(
      [&](const std::string& window) { closed = CloseWindow(TestDisplay(), window); });

  EXPECT_TRUE(closed);
  EXPECT_TRUE(run.exited) << "still running after the close request";
  EXPECT_EQ(run.status, 0) << run.err;
}

// The shipped library's dialog procedures, called in the running glimor:
// each shows its box, and the information and warning dialogs return the
// integer text 0 once dismissed; the fatal one ends glimor with its code.
TEST(ShippedLibrary, DialogsReturnIntegersAndFatalErrorExitsWithItsCode) {
  const std::string& display = TestDisplay();
  SKIP_WITHOUT_XVFB(display);
  // An empty title selects the dialog's default, a given one replaces it. The brackets in the
  // warning text would run a command if a dialog evaluated its message.
  struct Case {
    const char* command;
    const char* title;
  } cases[] = {
      {"ZEL_InfoDialog {all is well} {} info", "Glimor Info"},
      {"ZEL_InfoDialog {all is well} {Own Title} info", "Own Title"},
      {"ZEL_NonFatalError {careful [now]} {} 0", "Glimor Warning"},
  };
  std::vector<std::string> results;
  bool fatalShown = false;
  ProcessResult run = RunShippedGlimor([&](const std::string&) {
    for (const Case& c : cases) {
      // The question is answered only after the dialog is dismissed, so it waits on a second
      // thread while this one finds the box and presses Return. The references stay valid because
      // get() is called within the same round of the loop.
      auto answer = std::async(std::launch::async, [&] { return AskGlimor(display, c.command); });
      std::string box = WaitForWindow(display, c.title, 10);
      if (!box.empty()) PressKey(display, "Return", box);
      // A missing box adds a suffix, so the result differs from "0" and the comparison below names
      // the failing case.
      results.push_back(answer.get() + (box.empty() ? " (no box)" : ""));
    }
    // Sent without waiting for an answer, because the fatal dialog ends glimor and no result would
    // come back. The 7 is the exit code expected at the end.
    SendAsync(display, "velor", "ZEL_FatalError {cannot go on} {} 7");
    std::string box = WaitForWindow(display, "Glimor Fatal Error", 10);
    fatalShown = !box.empty();
    if (fatalShown) PressKey(display, "Return", box);
  });

  EXPECT_EQ(results, (std::vector<std::string>{"0", "0", "0"}));
  EXPECT_TRUE(fatalShown);
  EXPECT_TRUE(run.exited);
  EXPECT_EQ(run.status, 7) << run.err;
}

// Where /dev/null is a regular file (a container or chroot without the
// device, or a tool that wrote its output there), what it holds is never
// run: standard input becomes an empty pipe instead.
TEST_F(Startup, DevNullThatIsAFileIsNotRead) {
  if (geteuid() != 0) GTEST_SKIP() << "replacing /dev/null needs root (unshare -m)";
  WriteLibrary(prefix / "library", "proc _ZEL_StartGui {} { after 1500 {exit 0} }\n");
  TempDir work;
  const std::string file = work / "null";
  WriteFile(file, "exit 7\n");
  GlimorLaunch launch = Launch();
  launch.binary = "/usr/bin/unshare";
  launch.args = {"-m", "/bin/sh",
                 "-c", "mount --bind \"$1\" /dev/null || exit 99; shift; exec \"$@\"",
                 "sh", file};
  for (const std::string& word : TargetCommand(binary)) launch.args.push_back(word);

  GlimorOutcome run = RunGlimor(launch);

  if (NamespaceRefused(run)) GTEST_SKIP() << "no private mount namespace here: " << run.err;
  EXPECT_TRUE(run.exited);
  EXPECT_EQ(run.status, 0) << "the file's line was run: " << run.err;
}
