// Interpreter services with a real Tcl interpreter: the standalone
// interpreter, clock ticks, events and native file names.
#include <unistd.h>

#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "misc/misc.h"
#include "misc/internal/clock_rounding.h"
#include "tests/support/child.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_interp.h"

using velor::misc::internal::RoundMillisecondsToSeconds;

namespace {

// A bare interpreter that is the shared one for the test.
class SharedInterp : public ::testing::Test {
 protected:
  // The functions under test take no interpreter argument and find the shared one through
  // zelInterp, so it must be set before the test body runs.
  SharedInterp() { interp.Share(); }
  TestInterp interp;
};

// ToNativeFilename rewrites its String in place, so the name goes in as a copy and the result
// comes out as a std::string.
std::string Native(const std::string& name) {
  String s(name.c_str());
  ToNativeFilename(s);
  return s.Text();
}

}  // namespace

// The name is read as a Tcl list and its elements are joined with file join, which also folds
// doubled slashes and drops a trailing one. A name that is not a well-formed list, such as one
// with an open brace or quote, stays as it is.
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

// The name is split as a list without substitution. Were it evaluated, boom would set ::ran and
// $secret would turn into S.
TEST_F(SharedInterp, ToNativeFilenameRunsNothingInTheName) {
  interp.Eval("proc boom {args} {set ::ran 1; return X}; set secret S");
  EXPECT_EQ(Native("[boom] $secret x]y ${secret}"), "[boom]/$secret/x]y/${secret}");
  EXPECT_EQ(Native("{[boom]}"), "[boom]");
  EXPECT_EQ(interp.Eval("info exists ran"), "0");
}

TEST_F(SharedInterp, ToNativeFilenameLengthLimitIs4064) {
  for (size_t length : {4064, 4065}) {
    // The name has exactly the given length: 4060 letters and the four characters of //xy make
    // 4064. The doubled slash shows which way it went, as conversion folds it and a name over the
    // limit comes back unchanged.
    std::string name = std::string(length - 4, 'n') + "//xy";
    std::string expected = length == 4064 ? std::string(length - 4, 'n') + "/xy" : name;
    EXPECT_EQ(Native(name), expected) << length;
  }
  // Quoting can make a name within the limit longer than 4096 characters.
  std::string braces;
  // Each round adds three characters, 3000 in all, which is one list element holding a single
  // brace. Joined, that is 1000 braces and 999 slashes, or 1999 characters.
  for (int i = 0; i < 1000; ++i) braces += "\\{ ";
  EXPECT_EQ(Native(braces).size(), 1000u * 2 - 1) << "every component reached file join";
}

TEST(ToNativeFilename, WithoutInterpreterChangesNothing) {
  EXPECT_EQ(Native("a b//c"), "a b//c");
}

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
  // The list elements are the directory, sub and file. Only the joined form names the file just
  // written.
  file = OpenNativeFile((dir.path() + " sub file").c_str(), "r");
  EXPECT_NE(file, nullptr) << "components joined by the interpreter";
  if (file) std::fclose(file);
}

// Leading blanks and a sign are accepted and trailing text is ignored. Larger values keep their
// low 32 bits: 4294967296 is 2^32 and gives 0, while 2147483648 is 2^31 and gives INT32_MIN.
TEST_F(SharedInterp, ClockClicksReadsTheLeadingInteger) {
  struct Case {
    const char* result;
    int32_t expected;
  } cases[] = {{" -12abc", -12}, {"abc", 0}, {"4294967296", 0}, {"2147483648", INT32_MIN}};
  interp.Eval("rename clock real_clock");
  for (const Case& c : cases) {
    // The text reaches the procedure through a variable, so it needs no quoting inside the script.
    Tcl_SetVar(interp.get(), "fake", c.result, TCL_GLOBAL_ONLY);
    interp.Eval("proc clock {args} {return $::fake}");
    EXPECT_EQ(ClockClicks(), c.expected) << c.result;
  }
  // A clock command that fails counts as 0.
  interp.Eval("proc clock {args} {error failed}");
  EXPECT_EQ(ClockClicks(), 0);
}

TEST(ClockClicks, WithoutInterpreterCountsMicroseconds) {
  int32_t before = ClockClicks();
  usleep(20000);
  int32_t elapsed = ClockClicks() - before;
  // usleep sleeps for at least the time asked, so the lower bound is firm. The upper one leaves a
  // slow machine five seconds, yet would catch nanoseconds, where 20 ms is already 20000000.
  EXPECT_GE(elapsed, 20000);
  EXPECT_LT(elapsed, 5000000);
}

// Halves go up, also below zero: -499 is nearer to 0 than to -1000 and gives 0.
TEST(ElapsedSeconds, RoundsHalfSecondsUpward) {
  const int32_t table[][2] = {{0, 0}, {499, 0}, {500, 1}, {1499, 1}, {1500, 2}, {-499, 0}};
  for (const auto& row : table) EXPECT_EQ(RoundMillisecondsToSeconds(row[0]), row[1]) << row[0];
  // 2147483.647 seconds round up to 2147484. Adding 500 in 32 bits first would overflow.
  EXPECT_EQ(RoundMillisecondsToSeconds(INT32_MAX), 2147484.0);
}

TEST(ElapsedSeconds, CountsRealTimeFromProcessStart) {
  ChildResult child = RunInChild([] {
    double atStart = ElapsedSeconds();
    usleep(1600000);  // sleeping takes no processor time
    // The child shares no variables with the test, so the two readings travel as text on its
    // standard error.
    std::fprintf(stderr, "%g %g", atStart, ElapsedSeconds());
  });
  // The child inherits the parent's start, which is less than a few seconds ago.
  double atStart = 0, later = 0;
  ASSERT_EQ(std::sscanf(child.err.c_str(), "%lf %lf", &atStart, &later), 2) << child.err;
  // Both readings are whole seconds, so a sleep of 1.6 seconds shows as a difference of 1 or 2;
  // the 3 leaves room for a slow machine.
  EXPECT_GE(later - atStart, 1.0);
  EXPECT_LE(later - atStart, 3.0);
}

// The argument 1 runs idle callbacks only. The timer is due at once, yet it stays pending until
// the call with 0.
TEST_F(SharedInterp, ProcessEventsRunsPendingCallbacks) {
  interp.Eval("after idle {lappend ::ran idle}; after 0 {lappend ::ran timer}");
  ProcessEvents(1);
  EXPECT_EQ(interp.Eval("set ::ran"), "idle");
  ProcessEvents(0);
  EXPECT_EQ(interp.Eval("set ::ran"), "idle timer");
}

TEST(ProcessEvents, WithoutInterpreterDoesNothing) {
  ProcessEvents(0);
  ProcessEvents(1);
  // The calls must not create an interpreter of their own either.
  EXPECT_EQ(zelInterp, nullptr);
}

TEST(CreateStandaloneInterp, MakesOneInterpreterDeletedAtExit) {
  ChildResult child = RunInChild([] {
    // Registered first, so it runs last: after the interpreter's clean-up.
    std::atexit([] { std::fprintf(stderr, "at exit: %s %d\n", zelInterp ? "set" : "none", zelInterpNoTk); });
    char argv0[] = TEST_BINARY;
    CreateStandaloneInterp(argv0);
    Tcl_Interp* first = zelInterp;
    // The callback prints once per deletion, which lets the parent check that the interpreter goes
    // away exactly once.
    Tcl_CallWhenDeleted(first, [](ClientData, Tcl_Interp*) { std::fprintf(stderr, "deleted\n"); }, nullptr);
    // The second call must keep the first interpreter, shown by "same 1".
    CreateStandaloneInterp(argv0);
    std::fprintf(stderr, "same %d flag %d\n", zelInterp == first, zelInterpNoTk);
    // Taking dirname twice gives the parent of the executable's directory; the last two entries of
    // auto_path must lie below it.
    Tcl_Eval(zelInterp,
             "set p [file dirname [file dirname [info nameofexecutable]]];"
             "list [lindex $auto_path end-1] [lindex $auto_path end] $p");
    std::fprintf(stderr, "%s\n", Tcl_GetStringResult(zelInterp));
    // An interpreter is set, but zelInterpNoTk is 1, so the warning goes to the log instead of a
    // dialog.
    ReportWarning("into the log");
    // std::exit runs the atexit handlers, in reverse order of registration; the deletion and the
    // final line both depend on that.
    std::exit(0);
  });
  std::string dir = std::string(TEST_BINARY);
  std::string parent = dir.substr(0, dir.rfind('/'));
  parent = parent.substr(0, parent.rfind('/'));
  EXPECT_EQ(child.status, 0);
  std::string expected = "same 1 flag 1\n" + parent + "/library/glimor0.0 " + parent +
                         "/lib/glimor0.0 " + parent + "\n";
  EXPECT_NE(child.err.find(expected), std::string::npos) << child.err;
  EXPECT_NE(child.err.find("zelInterpNoTk=1\n"), std::string::npos) << "reports take the log";
  // The two lines must be neighbours in this order: the handler registered first already sees
  // zelInterp null and the flag back at 0.
  EXPECT_NE(child.err.find("deleted\nat exit: none 0\n"), std::string::npos) << child.err;
  EXPECT_EQ(child.err.find("deleted\ndeleted"), std::string::npos);
}

TEST(CreateStandaloneInterp, DoesNothingWhileAnInterpreterIsSet) {
  TestInterp interp;
  interp.Share();
  char argv0[] = "ignored";
  CreateStandaloneInterp(argv0);
  EXPECT_EQ(zelInterp, interp.get());
  EXPECT_EQ(zelInterpNoTk, 0);
  // The pointer is cleared by hand so that DeleteSharedInterp finds no shared interpreter.
  zelInterp = nullptr;
  DeleteSharedInterp();  // none: nothing changes
  EXPECT_EQ(zelInterpNoTk, 0);
}

// The interpreter frees a result handed over with TCL_DYNAMIC with its own
// allocator: a ZelAlloc block must come from it in a standalone program too.
TEST(CreateStandaloneInterp, ZelAllocBlocksCanBeReleasedByTheInterpreter) {
  ChildResult child = RunInChild([] {
    char* early = static_cast<char*>(ZelAlloc(8));  // before: the runtime heap
    // This block is also released before the interpreter exists, so it is never handed to a
    // different allocator from the one it came from.
    ZelFree(early);
    char argv0[] = TEST_BINARY;
    CreateStandaloneInterp(argv0);
    std::fprintf(stderr, "version %d.%d kind %d\n", zelInterpVersion.major, zelInterpVersion.minor,
                 zelInterpVersion.kind);
    for (int i = 0; i < 100; ++i) {
      char* block = static_cast<char*>(ZelAlloc(64));
      std::snprintf(block, 64, "result %d", i);
      // TCL_DYNAMIC passes ownership of the block to the interpreter, and Tcl_ResetResult frees
      // it. Calling ZelFree here as well would release it twice.
      Tcl_SetResult(zelInterp, block, TCL_DYNAMIC);
      Tcl_ResetResult(zelInterp);
    }
    std::fprintf(stderr, "released\n");
    std::exit(0);
  });
  EXPECT_TRUE(child.exited) << child.err;
  EXPECT_EQ(child.status, 0) << child.err;
  EXPECT_NE(child.err.find("version " TCL_VERSION " kind 2\nreleased\n"), std::string::npos) << child.err;
}

TEST(CreateStandaloneInterp, KeepsAVersionRecordAlreadyFilled) {
  ChildResult child = RunInChild([] {
    zelInterpVersion = InterpVersion{7, 4, 2, 9};
    char argv0[] = TEST_BINARY;
    CreateStandaloneInterp(argv0);
    std::fprintf(stderr, "%d.%d.%d.%d\n", zelInterpVersion.major, zelInterpVersion.minor,
                 zelInterpVersion.kind, zelInterpVersion.serial);
    std::exit(0);
  });
  EXPECT_EQ(child.err, "7.4.2.9\n");
}
