// Message reporting: the dialog commands with a real interpreter, and the
// fatal fallback in child processes.
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "misc/internal/maintainer.h"
#include "misc/misc.h"
#include "tests/support/child.h"
#include "tests/support/log_text.h"
#include "tests/support/process.h"
#include "tests/support/test_interp.h"

namespace {

// Each report made without an interpreter writes this line once to standard error, the fatal one
// included, so tests that compare the whole output count one copy per report. "(nil)" is how glibc
// prints a null pointer with %p.
const char kNoInterpTrace[] = "Inside TkMessage; zelInterp=(nil), zelInterpNoTk=0\n";

// The command as it stands in the log, ending in its own newline. The "FATAL ERROR" trailer is
// left out, so tests add it themselves. The class, method, source line and revision must match
// what String reports, or the comparisons fail.
const char kStringFatalNoMemory[] =
    "ZEL_FatalError {Fatal error occurred in String::String(int) (File misc, line "
    "682)\nClass revision/date: 1.0.0/18-Mar-1997\nClass maintainer: " ZEL_MISC_MAINTAINER
    "\nERROR: No memory} {} -1\n";
const char kAppendFatalNoMemory[] =
    "ZEL_FatalError {Fatal error occurred in String::Append(const char*,int) (File misc, line "
    "770)\nClass revision/date: 1.0.0/18-Mar-1997\nClass maintainer: " ZEL_MISC_MAINTAINER
    "\nERROR: No memory} {} -1\n";

// A plain Tcl interpreter standing in for the Tk one: the three dialog
// procedures record their words and answer with the text in ::reply.
class DialogInterp : public ::testing::Test {
 protected:
  DialogInterp() {
    // The procedure bodies are braced, so nothing in them is substituted early. The string map
    // puts each procedure's own name in place of NAME, which lets one body serve all three and
    // still record which was called.
    interp.Eval(R"tcl(
      set ::calls {}
      set ::reply 0
      foreach name {ZEL_InfoDialog ZEL_NonFatalError ZEL_FatalError} {
          proc $name {message title code} [string map [list NAME $name] {
              lappend ::calls [list NAME $message $title $code]
              return $::reply
          }]
      })tcl");
    interp.Share();
  }
  // Returns the words of the recorded calls as a list of lists.
  std::vector<std::vector<std::string>> Calls() {
    std::vector<std::vector<std::string>> calls;
    Tcl_Obj* list = Tcl_GetVar2Ex(interp.get(), "calls", nullptr, TCL_GLOBAL_ONLY);
    int count = 0;
    Tcl_Obj** items = nullptr;
    Tcl_ListObjGetElements(interp.get(), list, &count, &items);
    for (int i = 0; i < count; ++i) {
      int n = 0;
      Tcl_Obj** words = nullptr;
      Tcl_ListObjGetElements(interp.get(), items[i], &n, &words);
      // The element arrays belong to the Tcl list objects, so the words are copied into strings
      // here, before the variable is overwritten below and the list may be freed.
      std::vector<std::string> call;
      for (int j = 0; j < n; ++j) call.push_back(Tcl_GetString(words[j]));
      calls.push_back(call);
    }
    // Reading also empties the record, so each Calls() returns just the dialogs since the previous
    // one. The loops below rely on this when they expect exactly one call per message.
    Tcl_SetVar(interp.get(), "calls", "", TCL_GLOBAL_ONLY);
    return calls;
  }
  void Reply(const char* text) { Tcl_SetVar(interp.get(), "reply", text, TCL_GLOBAL_ONLY); }

  TestInterp interp;
};

}  // namespace

// Type 0 drops the exit code and sends "info" as its last word, while types 1 and 2 pass the code
// on, so 7 arrives as "7". A type outside 0 to 2 becomes a fatal dialog with code 1, whatever code
// was given: 9 and 0 both turn into "1".
TEST_F(DialogInterp, EachTypeCallsItsProcedureWithExactWords) {
  struct Case {
    MessageType type;
    int exitCode;
    std::vector<std::string> words;
  } cases[] = {
      {0, 5, {"ZEL_InfoDialog", "hello", "Glimor Info", "info"}},
      {1, 7, {"ZEL_NonFatalError", "hello", "", "7"}},
      {2, -1, {"ZEL_FatalError", "hello", "", "-1"}},
      {3,
       9,
       {"ZEL_FatalError",
        "Unknown MessageType (3) detected in TkMessage(); Associated message: hello", "", "1"}},
      {-4,
       0,
       {"ZEL_FatalError",
        "Unknown MessageType (-4) detected in TkMessage(); Associated message: hello", "", "1"}},
  };
  for (const Case& c : cases) {
    // The 0 is the fixture's default ::reply. TkMessage comes back even after a fatal dialog;
    // ending the process is left to the fatal reporters.
    EXPECT_EQ(TkMessage(c.type, "hello", c.exitCode), 0);
    auto calls = Calls();
    ASSERT_EQ(calls.size(), 1u) << c.type;
    EXPECT_EQ(calls[0], c.words) << c.type;
  }
}

TEST_F(DialogInterp, ResultIsReadAsLeadingInteger) {
  // Leading blanks and a sign are accepted and reading stops at the first other character, so "
  // -12abc" gives -12. Text without a number gives 0. 4294967297 is 2^32 + 1 and keeps only its
  // low 32 bits, which gives 1.
  struct Case {
    const char* reply;
    int expected;
  } cases[] = {{"2", 2}, {"abc", 0}, {"", 0}, {" -12abc", -12}, {"+7", 7}, {"4294967297", 1}};
  for (const Case& c : cases) {
    Reply(c.reply);
    EXPECT_EQ(TkMessage(0, "m", 0), c.expected) << c.reply;
  }
}

TEST_F(DialogInterp, RandomMessagesArriveAsOneUnchangedWord) {
  // The fixed seed makes every run use the same messages, so a failure can be repeated.
  std::mt19937 random(4095);
  // Holds the characters that Tcl treats specially, control characters, and the bytes of a
  // two-byte UTF-8 character beside a lone \xE9 that is not valid UTF-8. The literal is split
  // before "abc" because those letters are hexadecimal digits and would otherwise be read as part
  // of \x7f. There is no zero byte, as c_str() would end the message there.
  const std::string alphabet =
      "{}[]$\\\"; #\n\t\r\x01\x7f"
      "abc\xC3\xA9\xE9%";
  for (int i = 0; i < 3000; ++i) {
    std::string message(random() % 200, ' ');
    for (char& c : message) c = alphabet[random() % alphabet.size()];
    TkMessage(static_cast<MessageType>(random() % 3), message.c_str(), 0);
    auto calls = Calls();
    ASSERT_EQ(calls.size(), 1u) << message;
    ASSERT_EQ(calls[0][1], message);
  }
  // Lengths run from 3000 to 5999. Random braces hardly ever balance, and Tcl quoting then puts a
  // backslash before each special character. More than half of the alphabet is special, so even
  // 3000 characters grow to about 4600 and pass the 4095 limit.
  for (int i = 0; i < 30; ++i) {
    std::string message(3000 + random() % 3000, ' ');
    for (char& c : message) c = alphabet[random() % alphabet.size()];
    TkMessage(1, message.c_str(), 0);
    auto calls = Calls();
    ASSERT_EQ(calls.size(), 1u);
    ASSERT_LT(calls[0][1].size(), message.size());
    // What arrives must be a prefix of the message: a cut that split a backslash from its
    // character would show here as a wrong last character.
    ASSERT_EQ(message.compare(0, calls[0][1].size(), calls[0][1]), 0) << "cut only at its end";
  }
}

TEST_F(DialogInterp, OverlongMessageIsCutUntilTheCommandFills4095) {
  // "ZEL_InfoDialog " takes 15 characters and " {Glimor Info} info" takes 19, so 4061 x's are
  // kept. A text of dollar signs needs two braces more, which leaves 4059.
  struct Case {
    char fill;
    size_t kept;  // 4095 minus the rest of the command (and braces if quoted)
  } cases[] = {{'x', 4095 - 15 - 19}, {'$', 4095 - 15 - 19 - 2}};
  for (const Case& c : cases) {
    std::string message(6000, c.fill);
    TkMessage(0, message.c_str(), 0);
    auto calls = Calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0][1], std::string(c.kept, c.fill)) << c.fill;
  }
}

TEST_F(DialogInterp, ReportersFormatHeaderAndKeepPercentSigns) {
  ClassInfo info("Zel_Thing", "Someone <someone@example.org>", "2.1", "01-Jan-1998");
  ReportClassWarning("Do(int)", &info, "misc", 42, "bad %d, %s", 7, "100% sure");
  // Percent signs in an argument must survive as they are. A second formatting pass over the
  // finished text would turn %% into % and make %d and %n look for arguments that do not exist.
  ReportWarning("%s", "50%% %d %n");
  ReportInfo("plain %s", "%s");
  auto calls = Calls();
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0][1],
            "Nonfatal error occurred in Zel_Thing::Do(int) (File misc, line 42)\nClass "
            "revision/date: 2.1/01-Jan-1998\nClass maintainer: Someone "
            "<someone@example.org>\nWARNING: bad 7, 100% sure");
  EXPECT_EQ(calls[0][0], "ZEL_NonFatalError");
  EXPECT_EQ(calls[1][1], "50%% %d %n");
  EXPECT_EQ(calls[2][1], "plain %s");
}

// A dialog procedure that fails (here with an error text that starts with
// digits) showed nothing: the message goes to standard error after the
// trace lines and into the log, and the result is 0, not the error's number.
TEST_F(DialogInterp, FailedDialogLeavesTheTextOnStandardErrorAndInTheLog) {
  // The second command deletes the procedure, so the call fails as an unknown command rather than
  // inside the dialog.
  for (const char* dialog :
       {"proc ZEL_NonFatalError {args} {error {42 went wrong}}", "rename ZEL_NonFatalError {}"}) {
    interp.Eval(dialog);
    ChildResult child = RunInChild([&] {
      int result = ReportWarning("%s", "not shown {100%}");
      std::fprintf(stderr, "|%d|%s", result, LogText().c_str());
    });
    EXPECT_EQ(child.status, 0) << dialog;
    // The trace quotes Tcl's own error text, which differs between the two cases, so the
    // comparison starts just behind the "<-" and newline that close it.
    size_t trace = child.err.find("Interp result: ->");
    ASSERT_NE(trace, std::string::npos) << child.err;
    EXPECT_EQ(child.err.substr(child.err.find("<-\n", trace) + 3),
              "not shown {100%}\n|0|ZEL_NonFatalError {not shown {100%}} {} 0\n")
        << dialog;
  }
}

namespace {

// A command that finishes with a result, then reports on its way out and
// keeps the report's answer in ::answer.
int ResultThenReport(ClientData, Tcl_Interp* interp, int, Tcl_Obj* const[]) {
  // Set before the report on purpose: the dialog runs as a script in this same interpreter and
  // would overwrite the result if the reporter did not save and restore it.
  Tcl_SetObjResult(interp, Tcl_NewStringObj("the command's result", -1));
  int answer = ReportInfo("%s", "done");
  Tcl_SetVar2Ex(interp, "answer", nullptr, Tcl_NewIntObj(answer), TCL_GLOBAL_ONLY);
  return TCL_OK;
}

// A command that fails with a message, errorInfo and errorCode, then reports.
int ErrorThenReport(ClientData, Tcl_Interp* interp, int, Tcl_Obj* const[]) {
  // The result has to come first, because Tcl_AddErrorInfo begins errorInfo with the current
  // result and then adds its text.
  Tcl_SetObjResult(interp, Tcl_NewStringObj("unknown color name \"nosuch\"", -1));
  Tcl_SetErrorCode(interp, "TK", "LOOKUP", "COLOR", "nosuch", nullptr);
  Tcl_AddErrorInfo(interp, "\n    (while looking the color up)");
  ReportWarning("%s", "the color is wrong");
  return TCL_ERROR;
}

}  // namespace

// A report made inside a command leaves that command's outcome as it found
// it, whatever the dialog does (answers, fails, sets the error variables
// itself): the result, the error message, errorInfo, errorCode and the
// return options are the command's; the reporter still gets the answer.
TEST_F(DialogInterp, ReportInsideACommandKeepsItsOutcome) {
  Tcl_CreateObjCommand(interp.get(), "resultThenReport", ResultThenReport, nullptr, nullptr);
  Tcl_CreateObjCommand(interp.get(), "errorThenReport", ErrorThenReport, nullptr, nullptr);
  struct Case {
    const char* dialog;
    const char* answer;
  } cases[] = {
      {"set ::reply 5", "5"},
      {"foreach name {ZEL_InfoDialog ZEL_NonFatalError} {proc $name args {error {dialog broke}}}",
       "0"},
      {"foreach name {ZEL_InfoDialog ZEL_NonFatalError} {proc $name args {"
       " set ::errorCode {DIALOG CODE}; set ::errorInfo {dialog info}; return 9}}",
       "9"},
  };
  for (const Case& c : cases) {
    const char* dialog = c.dialog;
    interp.Eval(dialog);
    ChildResult child = RunInChild([&] {
      // The script runs while the arguments are evaluated, so the trace lines of failed dialogs
      // come out before the "\n|" mark. Both misbehaving dialogs use the word "dialog" in their
      // error texts, so the last string match turns 1 if any of it leaks into errorInfo. ::answer
      // comes from resultThenReport alone.
      std::fprintf(stderr, "\n|%s|",
                   interp
                       .Eval(R"tcl(
        set ok [catch {resultThenReport} result options]
        set failed [catch {errorThenReport} message failure]
        list $ok $result [dict get $options -code] $failed $message $::errorCode \
            [dict get $failure -errorcode] [dict get $failure -code] \
            [string match "*(while looking the color up)*" $::errorInfo] \
            [string match "*dialog*" $::errorInfo] $::answer
      )tcl")
                       .c_str());
    });
    EXPECT_EQ(child.status, 0) << dialog << child.err;
    EXPECT_NE(child.err.find("\n|0 {the command's result} 0 1 {unknown color name \"nosuch\"} "
                             "{TK LOOKUP COLOR nosuch} {TK LOOKUP COLOR nosuch} 1 1 0 " +
                             std::string(c.answer) + "|"),
              std::string::npos)
        << dialog << "\n"
        << child.err;
  }
}

TEST_F(DialogInterp, StandaloneInterpreterIsTreatedAsNone) {
  ChildResult child = RunInChild([&] {
    // Set in the child, so the parent's later tests keep their dialogs. The result is -1 for no
    // usable interpreter, unlike the 0 of a dialog that failed.
    zelInterpNoTk = 1;
    int result = TkMessage(1, "not for a dialog", 3);
    std::fprintf(stderr, "|%d %zu|%s", result, Calls().size(), LogText().c_str());
  });
  EXPECT_EQ(child.status, 0);
  EXPECT_NE(child.err.find("zelInterpNoTk=1\n|-1 0|ZEL_NonFatalError {not for a dialog} {} 3\n"),
            std::string::npos)
      << child.err;
}

TEST(FatalFallback, WritesTraceLinesWholeLogAndEndsWithExitCode) {
  ChildResult child = RunInChild([] {
    // Appended text enters the log as it is, without a trace line or an added newline, so it
    // brings its own.
    AppendToMessageLog("before %s\n", "reports");
    std::fprintf(stderr, "%d,", ReportInfo("first %d", 1));
    std::fprintf(stderr, "%d,", ReportWarning("second 100%%"));
    std::fprintf(stderr, "%d,", TkMessage(7, "odd", 0));
    // The same arguments as String's own report of a failed allocation, so the output must equal
    // kStringFatalNoMemory. The exit code -1 reaches the parent as 255, its low eight bits.
    ReportClassFatal(-1, "String(int)", &String::classInfo, "misc", 682, "%s", "No memory");
  });
  EXPECT_TRUE(child.exited);
  EXPECT_EQ(child.status, 255);
  std::string expected = std::string(kNoInterpTrace) + "-1," + kNoInterpTrace + "-1," +
                         kNoInterpTrace + "-1," + kNoInterpTrace +
                         "before reports\n"
                         "ZEL_InfoDialog {first 1} {Glimor Info} info\n"
                         "ZEL_NonFatalError {second 100%} {} 0\n"
                         "ZEL_FatalError {Unknown MessageType (7) detected in TkMessage(); "
                         "Associated message: odd} {} 1\n" +
                         kStringFatalNoMemory + "\nFATAL ERROR\n";
  EXPECT_EQ(child.err, expected);
}

TEST(FatalFallback, ReportFatalUsesItsOwnExitCode) {
  ChildResult child = RunInChild([] { ReportFatal(3, "gone %s", "now"); });
  EXPECT_EQ(child.status, 3);
  EXPECT_EQ(child.err,
            std::string(kNoInterpTrace) + "ZEL_FatalError {gone now} {} 3\n\nFATAL ERROR\n");
}

TEST(FatalFallback, NullAssignmentIsFatal) {
  ChildResult child = RunInChild([] {
    String s("kept");
    s = static_cast<const char*>(nullptr);
  });
  EXPECT_EQ(child.status, 255);
  EXPECT_NE(child.err.find("String::operator=(const char *) (File misc, line 715)"),
            std::string::npos);
  EXPECT_NE(child.err.find("ERROR: Null pointer passed (cptr)} {} -1\n\nFATAL ERROR\n"),
            std::string::npos);
}

namespace {

// Address-space limits cannot work beside AddressSanitizer's shadow memory,
// inside valgrind (whose tools it preloads into the program), or under an
// emulator (which maps the guest's memory itself).
bool AddressSpaceLimitsWork() {
#if defined(__SANITIZE_ADDRESS__)
  return false;
#else
  const char* preload = std::getenv("LD_PRELOAD");
  bool valgrind = preload != nullptr && std::string(preload).find("vgpreload") != std::string::npos;
  return !valgrind && !Emulated();
#endif
}

// Limits the child's address space to what it uses now plus headroom, so
// that a large allocation fails for real.
void LimitAddressSpace(size_t headroom) {
  std::ifstream statm("/proc/self/statm");
  size_t pages = 0;
  statm >> pages;
  struct rlimit limit;
  // The limit counts mapped address space, which is the first field of statm, in pages. Lowering
  // the hard limit too means an unprivileged process cannot raise it again, so this belongs in a
  // child process only.
  limit.rlim_cur = limit.rlim_max = pages * static_cast<size_t>(sysconf(_SC_PAGESIZE)) + headroom;
  setrlimit(RLIMIT_AS, &limit);
}

}  // namespace

TEST(FatalFallback, FailedAllocationOfSizeConstructorIsNoMemory) {
  if (!AddressSpaceLimitsWork())
    GTEST_SKIP() << "no address-space limit under a sanitizer or valgrind";
  ChildResult child = RunInChild([] {
    // 64 MiB of headroom leaves room for the report itself, while the 1 GiB asked for next cannot
    // fit.
    LimitAddressSpace(64 << 20);
    String huge(1 << 30);
    std::fprintf(stderr, "allocated %d\n", huge.Length());
  });
  EXPECT_TRUE(child.exited);
  EXPECT_EQ(child.status, 255);
  EXPECT_EQ(child.err, std::string(kNoInterpTrace) + kStringFatalNoMemory + "\nFATAL ERROR\n");
}

TEST(FatalFallback, FailedLogGrowthEndsWithoutRecursion) {
  if (!AddressSpaceLimitsWork())
    GTEST_SKIP() << "no address-space limit under a sanitizer or valgrind";
  ChildResult child = RunInChild([] {
    std::string filler(4000, 'L');
    // 6291 pieces of 4000 characters, each short enough not to be cut, make a log of about 25 MB.
    // The limit comes afterwards so that this buffer counts as already in use, and a larger one
    // cannot fit into the 8 MiB left.
    for (int i = 0; i < (24 << 20) / 4000; ++i) AppendToMessageLog("%s", filler.c_str());
    LimitAddressSpace(8 << 20);
    // The log's buffer has room for as much again: reports fill it first.
    for (int i = 0; i < 1000000; ++i) ReportWarning("the message that does not fit");
    std::fprintf(stderr, "returned\n");
  });
  EXPECT_TRUE(child.exited) << "signal " << child.status;
  EXPECT_EQ(child.status, 255);
  // Only the two ends of the output are checked, since the number of reports that fit depends on
  // how the buffer grew. The line that did not fit must come right before Append's own report.
  std::string tail = std::string("ZEL_NonFatalError {the message that does not fit} {} 0\n") +
                     kAppendFatalNoMemory + "\nFATAL ERROR\n";
  ASSERT_GT(child.err.size(), tail.size());
  EXPECT_EQ(child.err.substr(child.err.size() - tail.size()), tail);
  // sizeof counts the terminating zero of the array, so two are taken off for two trace lines.
  EXPECT_EQ(child.err.substr(0, 2 * sizeof kNoInterpTrace - 2),
            std::string(kNoInterpTrace) + kNoInterpTrace);
  EXPECT_EQ(child.err.find("returned"), std::string::npos);
}

// The code -1 would show as 255, so a status of 1 proves that the reporter ended the process
// itself after the dialog came back. In the last case the dialog's own exit ends it with the code
// it was given.
TEST_F(DialogInterp, FatalReportEndsWithOneWhenTheDialogFailsOrReturns) {
  struct Case {
    const char* dialog;
    int status;
  } cases[] = {
      {"proc ZEL_FatalError {args} {error {the dialog itself failed}}", 1},
      {"proc ZEL_FatalError {args} {return 0}", 1},
      {"proc ZEL_FatalError {message title code} {exit $code}", 255},
  };
  // The plain reporter and the class reporter end the same way.
  const std::function<void()> reporters[] = {
      [] { ReportFatal(-1, "%s", "cannot go on"); },
      [] { ReportClassFatal(-1, "String(int)", &String::classInfo, "misc", 682, "%s", "gone"); }};
  for (const Case& c : cases) {
    interp.Eval(c.dialog);
    for (const auto& report : reporters) {
      ChildResult child = RunInChild(report);
      EXPECT_TRUE(child.exited) << c.dialog;
      EXPECT_EQ(child.status, c.status) << c.dialog;
      if (c.status == 1) {
        EXPECT_NE(child.err.find("Interp result: ->"), std::string::npos) << "the dialog returned";
      }
    }
  }
}
