// Crashes of glimor's process: the line on standard error, the error box
// left behind, and the process still ending by the signal, with a core dump
// of the crashed process.
#include <dirent.h>
#include <elf.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/procfs.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/user.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/box_probe.h"
#include "tests/support/glimor_run.h"
#include "tests/support/libdw_present.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/xserver.h"

namespace {

const char kBoxTitle[] = "Message from Glimor";

// What a crashed glimor left: its own end, and what its error box did.
struct CrashOutcome : ProcessResult {
  pid_t pid = -1;
  bool boxShown = false;
  std::string boxText;  // the box's text, selected with Ctrl+A and copied with Ctrl+C
  std::string copied;   // what Ctrl+C copies with nothing selected
  // The wait statuses of the processes glimor left behind in its process
  // group (the box), once the box is dismissed; only when this process
  // adopts them.
  std::vector<int> leftBehind;
};

// True while a process of the group exists (a zombie too), read from /proc.
bool GroupExists(pid_t group) {
  DIR* proc = opendir("/proc");
  if (proc == nullptr) return false;
  bool found = false;
  while (dirent* entry = readdir(proc)) {
    if (entry->d_name[0] < '1' || entry->d_name[0] > '9') continue;
    std::string stat = ReadFile(std::string("/proc/") + entry->d_name + "/stat");
    // The fields after the command's closing parenthesis: state, parent, group.
    size_t close = stat.rfind(')');
    char state = 0;
    int parent = 0, pgrp = 0;
    if (close != std::string::npos &&
        std::sscanf(stat.c_str() + close + 1, " %c %d %d", &state, &parent, &pgrp) == 3 &&
        pgrp == group) {
      found = true;
      break;
    }
  }
  closedir(proc);
  return found;
}

// Waits for the processes left in the group of the ended glimor to end,
// killing those still there after the time given, and returns the wait
// statuses of those this process adopted (as their subreaper).
std::vector<int> ReapGroup(pid_t group, double timeoutSeconds, bool adopted) {
  std::vector<int> statuses;
  const int limit = static_cast<int>(timeoutSeconds * 20);
  for (int i = 0; i < limit + 100; ++i) {
    if (i == limit) kill(-group, SIGKILL);
    int status = 0;
    if (adopted && waitpid(-group, &status, WNOHANG) > 0) {
      statuses.push_back(status);
      continue;
    }
    if (!GroupExists(group)) break;
    Sleep(0.05);
  }
  return statuses;
}

// Glimor's copy, its library and the test extension; this process adopts
// what glimor leaves behind where it can (an emulator may not let it).
class Crash : public BoxTest {
 protected:
  void SetUp() override {
    BoxTest::SetUp();
    if (IsSkipped()) return;
    adopted = prctl(PR_SET_CHILD_SUBREAPER, 1) == 0;
    ASSERT_TRUE(adopted || Emulated()) << "this process cannot adopt what glimor leaves";
    launch.env["XDG_STATE_HOME"] = state.path();
    // The extension carries its own copy of the support library, as
    // extensions do: AddressSanitizer is to report only copies whose sizes
    // differ.
    std::string& options = launch.env["ASAN_OPTIONS"];
    options += (options.empty() ? "" : ":") + std::string("detect_odr_violation=1");
  }

  // The reports in the reports' directory, oldest first.
  std::vector<std::string> Reports() const {
    std::vector<std::string> names;
    DIR* dir = opendir(reportsPath.c_str());
    if (dir == nullptr) return names;
    while (dirent* entry = readdir(dir)) {
      std::string name = entry->d_name;
      if (name.size() > 6 && name.compare(name.size() - 6, 6, ".crash") == 0) {
        names.push_back(name);
      }
    }
    closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
  }

  // A library that loads the extension and evaluates the script, at the top
  // of velor.tcl (during start-up) or 100 ms after the interface started.
  void WriteCrashingLibrary(const std::string& script, bool duringStartup) {
    std::string load = "load {" CRASH_TEST_EXTENSION "} Crashtest\n";
    WriteLibrary(library.path(),
                 duringStartup ? load + script + "\n"
                               : load + "proc _ZEL_StartGui {} {after 100 {" + script + "}}\n");
  }

  // Runs glimor until it ends, then waits for the box it left, copies its
  // text and presses Return in it, and waits for what it left to end.
  // The command line is glimor's own unless given (a wrapper that execs it).
  CrashOutcome RunCrash(double boxSeconds = kEventSeconds, std::vector<std::string> argv = {}) {
    ProcessOptions options;
    options.argv = argv;
    if (argv.empty()) {
      options.argv = {launch.binary};
      options.argv.insert(options.argv.end(), launch.args.begin(), launch.args.end());
    }
    options.env = launch.env;
    options.env["DISPLAY"] = TestDisplay();
    options.cwd = launch.cwd;
    options.timeoutSeconds = launch.timeoutSeconds;
    CrashOutcome outcome;
    options.afterEnd = [&](pid_t pid) {
      outcome.pid = pid;
      std::string box = WaitForWindow(TestDisplay(), kBoxTitle, boxSeconds);
      if (!box.empty()) {
        outcome.boxShown = true;
        PressKey(TestDisplay(), "ctrl+c", box);
        outcome.copied = ReadSelection(TestDisplay(), "CLIPBOARD");
        PressKey(TestDisplay(), "ctrl+a", box);
        PressKey(TestDisplay(), "ctrl+c", box);
        outcome.boxText = ReadSelection(TestDisplay(), "CLIPBOARD");
        PressKey(TestDisplay(), "Return", box);
      }
      outcome.leftBehind = ReapGroup(pid, kEventSeconds, adopted);
    };
    static_cast<ProcessResult&>(outcome) = RunProcess(options);
    // The emulator reports the signal that ended its program itself.
    size_t report = outcome.err.find("qemu: uncaught target signal");
    if (Emulated() && report != std::string::npos) {
      outcome.err.erase(report, outcome.err.find('\n', report) + 1 - report);
    }
    return outcome;
  }

  bool adopted = false;
  TempDir state;
  std::string reportsPath = state / "glimor/crashes";
};

// Adds an option of AddressSanitizer's runtime, for glimor in the sanitizer
// build (where it catches some crash signals itself); others ignore it.
void AddSanitizerOption(GlimorLaunch& launch, const std::string& option) {
  std::string& options = launch.env["ASAN_OPTIONS"];
  options += (options.empty() ? "" : ":") + option;
}

// The first note of the type in the core file's note segments; empty when
// the file is no 64-bit core file or holds none.
std::string CoreNote(const std::string& core, unsigned type) {
  if (core.size() < sizeof(Elf64_Ehdr)) return "";
  Elf64_Ehdr header;
  std::memcpy(&header, core.data(), sizeof header);
  if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_type != ET_CORE) return "";
  for (unsigned i = 0; i < header.e_phnum; ++i) {
    Elf64_Phdr segment;
    size_t at = header.e_phoff + i * sizeof segment;
    if (at + sizeof segment > core.size()) return "";
    std::memcpy(&segment, core.data() + at, sizeof segment);
    if (segment.p_type != PT_NOTE) continue;
    size_t note = segment.p_offset, end = segment.p_offset + segment.p_filesz;
    while (note + sizeof(Elf64_Nhdr) <= end && end <= core.size()) {
      Elf64_Nhdr head;
      std::memcpy(&head, core.data() + note, sizeof head);
      size_t desc = note + sizeof head + ((head.n_namesz + 3) & ~3u);
      if (head.n_type == type) return core.substr(desc, head.n_descsz);
      note = desc + ((head.n_descsz + 3) & ~3u);
    }
  }
  return "";
}

// The file (its name without the directory) that the core file's table of
// mapped files lists at the address; empty when none.
std::string MappedFileAt(const std::string& core, uint64_t address) {
  std::string table = CoreNote(core, NT_FILE);
  uint64_t count = 0;
  if (table.size() < 16) return "";
  std::memcpy(&count, table.data(), sizeof count);
  size_t names = 16 + count * 24;
  if (names > table.size()) return "";
  for (uint64_t i = 0; i < count && names < table.size(); ++i) {
    uint64_t range[2];
    std::memcpy(range, table.data() + 16 + i * 24, sizeof range);
    std::string name = table.c_str() + names;
    if (address >= range[0] && address < range[1]) return name.substr(name.rfind('/') + 1);
    names += name.size() + 1;
  }
  return "";
}

// The instruction address in a thread's saved registers.
uint64_t SavedInstruction(const elf_prstatus& status) {
  user_regs_struct registers;
  std::memcpy(&registers, &status.pr_reg, sizeof registers);
#if defined(__x86_64__)
  return registers.rip;
#else
  return registers.pc;
#endif
}

// The files in the directory whose names begin with "core".
std::vector<std::string> CoreFiles(const std::string& directory) {
  std::vector<std::string> names;
  DIR* dir = opendir(directory.c_str());
  if (dir == nullptr) return names;
  while (dirent* entry = readdir(dir)) {
    if (std::strncmp(entry->d_name, "core", 4) == 0) names.push_back(entry->d_name);
  }
  closedir(dir);
  return names;
}

// The text with each run of NUL bytes written as "<N NUL bytes>", so that a
// failure shows what else the bytes hold.
std::string WithNulRunsCounted(const std::string& text) {
  std::string shown;
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find_first_not_of('\0', at);
    if (end == std::string::npos) end = text.size();
    if (end > at) {
      shown += "<" + std::to_string(end - at) + " NUL bytes>";
      at = end;
    } else {
      shown += text[at++];
    }
  }
  return shown;
}

// The 1-based number of the first line of the file that holds text after a
// line that holds after; 0 when there is none.
int LineOf(const std::string& path, const std::string& after, const std::string& text) {
  std::ifstream file(path);
  std::string line;
  bool seen = false;
  for (int number = 1; std::getline(file, line); ++number) {
    if (seen && line.find(text) != std::string::npos) return number;
    if (line.find(after) != std::string::npos) seen = true;
  }
  return 0;
}

// The file's build id as binutils' readelf prints it; empty without one.
std::string ReadelfBuildId(const std::string& path) {
  std::string notes = ShellText("readelf -n '" + path + "'");
  size_t at = notes.find("Build ID: ");
  if (at == std::string::npos) return "";
  at += 10;
  return notes.substr(at, notes.find_first_of("\n ", at) - at);
}

// Whether a frame of the backtrace is glimor's main with its source file
// and line: "... in main+0x85 (glimor+0x8af5) at <dir>/main.cpp:35".
bool NamesMainsLine(const std::string& backtrace) {
  std::istringstream lines(backtrace);
  for (std::string line; std::getline(lines, line);) {
    size_t at = line.find(" at ");
    size_t colon = line.rfind(".cpp:");
    if (line.find(" in main+0x") == std::string::npos ||
        line.find(" (glimor+0x") == std::string::npos || at == std::string::npos ||
        colon == std::string::npos || colon < at || line.compare(colon - 5, 5, "/main") != 0) {
      continue;
    }
    std::string number = line.substr(colon + 5);
    if (!number.empty() && number.find_first_not_of("0123456789") == std::string::npos) return true;
  }
  return false;
}

// The lines of the text, each with its newline, from the one that begins
// with start up to the next empty line.
std::string Section(const std::string& text, const std::string& start) {
  size_t at = text.find("\n" + start);
  if (at == std::string::npos) return "";
  size_t end = text.find("\n\n", at + 1);
  return text.substr(at + 1, end == std::string::npos ? std::string::npos : end - at);
}

}  // namespace

// Each way an extension crashes glimor (its stack overflowing too, on the
// main thread or a worker), after start-up, during it or while the process
// exits (in the extension's destructor, or on a worker meanwhile), ends its
// process by the signal (no exit status, as without glimor) after exactly
// one line on standard error, naming the signal and, for a faulting
// instruction, the module that holds it. The error box names the signal,
// the function and its module (for an abort, abort's caller; the module
// alone without libdw) and the report it saved, the newest in the reports'
// directory; its process ends with status 1 once Return dismisses it.
TEST_F(Crash, ShowsTheBoxAndEndsBySignal) {
  struct Case {
    const char* script;
    bool duringStartup;
    int signal;
    const char* description;
    const char* module;     // in the line; empty for none
    const char* function;   // in the box, with its module; empty for the module alone
    bool mayAbort = false;  // or ends by abort(), called from the same module
  };
  const char kExtension[] = "libcrash_test_extension.so";
  // A list without preprocessor lines inside, which every clang-format
  // version lays out alike.
  std::vector<Case> cases = {
      {"crash_test null", false, SIGSEGV, "Segmentation fault", kExtension, "CrashCmd"},
      {"crash_test null", true, SIGSEGV, "Segmentation fault", kExtension, "CrashCmd"},
      {"crash_test overflow", false, SIGSEGV, "Segmentation fault", kExtension, "Recurse"},
      {"crash_test abort", false, SIGABRT, "Aborted", "", "CrashCmd"},
      {"crash_test bus", false, SIGBUS, "Bus error", kExtension, "ReadTruncatedMapping"},
      {"crash_test thread", false, SIGSEGV, "Segmentation fault", kExtension, "CrashOnWorker"},
      {"crash_test thread-overflow", false, SIGSEGV, "Segmentation fault", kExtension, "Recurse"},
      {"crash_test at-exit null; exit 0", false, SIGSEGV, "Segmentation fault", kExtension,
       "WhileExiting"},
      {"crash_test at-exit worker; exit 0", false, SIGSEGV, "Segmentation fault", kExtension,
       "CrashWhenWoken"},
  };
#if !defined(__aarch64__)  // its integer division does not trap
  cases.push_back(
      {"crash_test divide", false, SIGFPE, "Floating point exception", kExtension, "CrashCmd"});
#endif
#if defined(__x86_64__)  // Tcl's aarch64 code runs on in a loop after such a panic
  // Tcl's panic faults inside Tcl in some versions, calls abort() in others.
  cases.push_back(
      {"crash_test panic", false, SIGSEGV, "Segmentation fault", "libtcl8.6.so", "", true});
#endif
  size_t reportsBefore = 0;
  for (const Case& c : cases) {
    WriteCrashingLibrary(c.script, c.duringStartup);
    CrashOutcome run = RunCrash();
    const bool aborted = c.mayAbort && run.status == SIGABRT;
    const std::string description = aborted ? "Aborted" : c.description;
    std::string line = "glimor: " + description;
    if (*c.module != '\0' && !aborted) line += std::string(" in ") + c.module;
    EXPECT_FALSE(run.exited) << c.script;
    EXPECT_FALSE(run.timedOut) << c.script;
    EXPECT_EQ(run.status, aborted ? SIGABRT : c.signal) << c.script;
    EXPECT_EQ(run.err, line + "\n") << c.script;
    EXPECT_TRUE(run.boxShown) << c.script;
    std::vector<std::string> reports = Reports();
    ASSERT_EQ(reports.size(), std::min<size_t>(reportsBefore + 1, 10)) << c.script;
    reportsBefore = reports.size();
    std::string saved = "\n\nA report of the crash was saved as " + reportsPath + "/" +
                        reports.back() + "; Ctrl+C copies it.";
    std::string opening = "Glimor stopped unexpectedly: " + description + " in ";
    if (*c.function != '\0') {
      std::string where = LibdwPresent() ? std::string(c.function) + " (" + kExtension + ")"
                                         : std::string(kExtension);
      EXPECT_EQ(run.boxText, opening + where + "." + saved) << c.script;
    } else {
      std::string first = run.boxText.substr(0, run.boxText.find("\n\n"));
      EXPECT_EQ(first.compare(0, opening.size(), opening), 0) << first;
      std::string module =
          (LibdwPresent() ? " (" + std::string(c.module) + ")" : std::string(c.module)) + ".";
      EXPECT_TRUE(first.size() > module.size() &&
                  first.compare(first.size() - module.size(), module.size(), module) == 0)
          << first;
      EXPECT_EQ(run.boxText.substr(first.size()), saved) << c.script;
    }
    if (!adopted) continue;
    ASSERT_EQ(run.leftBehind.size(), 1u) << c.script;
    EXPECT_TRUE(WIFEXITED(run.leftBehind[0]) && WEXITSTATUS(run.leftBehind[0]) == 1) << c.script;
  }
}

// The report of a crash in an extension with debug information: its
// backtrace comes first and starts at the faulting function and source
// line, the extension is listed with the build id its file has, and the
// end of the message log holds the report the framework logged before.
TEST_F(Crash, ReportNamesTheFunctionLineModuleAndLog) {
  if (!LibdwPresent()) GTEST_SKIP() << "libdw.so.1 is not installed for this architecture";
  WriteCrashingLibrary("crash_test report {the framework's last words}; crash_test null", false);
  CrashOutcome run = RunCrash();
  ASSERT_TRUE(run.boxShown);
  std::vector<std::string> reports = Reports();
  ASSERT_EQ(reports.size(), 1u);
  const std::string& report = run.copied;
  EXPECT_EQ(report.rfind("Glimor crash report " + reportsPath + "/" + reports[0] + "\n", 0), 0u)
      << report;
  size_t backtrace = report.find("\nBacktrace of the crashed thread:\n#0  ");
  ASSERT_NE(backtrace, std::string::npos) << report;
  EXPECT_LT(backtrace, report.find("\nRegisters:\n"));
  EXPECT_LT(backtrace, report.find("\nModules:\n"));
  std::string first = Section(report, "#0  ");
  first = first.substr(0, first.find('\n'));
  int line = LineOf(CRASH_TEST_SOURCE, "strcmp(kind, \"null\")", "*nullPointer = 1;");
  ASSERT_GT(line, 0);
  EXPECT_NE(first.find(" in CrashCmd+0x"), std::string::npos) << first;
  EXPECT_NE(first.find(" (libcrash_test_extension.so+0x"), std::string::npos) << first;
  // The source file as the compiler recorded it: by its absolute path, or
  // relative to the tree where the build maps its path away (as Debian's
  // package builds do).
  const std::string place = ":" + std::to_string(line);
  const size_t at = first.find(" at ");
  ASSERT_NE(at, std::string::npos) << first;
  const std::string where = first.substr(at + 4);
  EXPECT_TRUE(where.rfind(CRASH_TEST_SOURCE + place, 0) == 0 ||
              where.rfind("./tests/support/crash_test_extension.c" + place, 0) == 0)
      << first;
  std::string id = ReadelfBuildId(CRASH_TEST_EXTENSION);
  ASSERT_FALSE(id.empty());
  EXPECT_NE(Section(report, "Modules:")
                .find(std::string(" ") + CRASH_TEST_EXTENSION + " build id " + id + "\n"),
            std::string::npos)
      << report;
  // The C library's functions are named as its source names them, without
  // their symbols' versions.
  std::string frames = Section(report, "Backtrace of the crashed thread:");
  EXPECT_NE(frames.find(" in __libc_start_main+0x"), std::string::npos) << frames;
  EXPECT_EQ(frames.find('@'), std::string::npos) << frames;
  std::string log = report.substr(report.find("\nEnd of the framework's message log:\n"));
  EXPECT_NE(log.find("the framework's last words"), std::string::npos) << log;
  struct stat file;
  ASSERT_EQ(stat((reportsPath + "/" + reports[0]).c_str(), &file), 0);
  EXPECT_EQ(file.st_mode & 07777, 0600u);
}

// A worker thread's crash is reported as that thread's: its own id, its
// frames from the faulting function to the thread's start, not main's.
TEST_F(Crash, ReportIsOfTheCrashedWorkerThread) {
  if (!LibdwPresent()) GTEST_SKIP() << "libdw.so.1 is not installed for this architecture";
  WriteCrashingLibrary("crash_test thread", false);
  CrashOutcome run = RunCrash();
  ASSERT_TRUE(run.boxShown);
  std::string header = Section(run.copied, "Process ");
  long process = 0, thread = 0;
  ASSERT_EQ(std::sscanf(header.c_str(), "Process %ld, thread %ld", &process, &thread), 2) << header;
  EXPECT_EQ(process, run.pid);
  EXPECT_NE(thread, process);
  std::string backtrace = Section(run.copied, "Backtrace of the crashed thread:");
  EXPECT_NE(backtrace.find("#0  0x"), std::string::npos);
  EXPECT_NE(backtrace.substr(0, backtrace.find("\n#1")).find(" in CrashOnWorker+"),
            std::string::npos)
      << backtrace;
  EXPECT_EQ(backtrace.find(" in main+"), std::string::npos) << backtrace;
}

// An abort from glibc's heap check: its reason passes on standard error
// before glimor's line, and the box and the report give it too; the box
// names the function that called free.
TEST_F(Crash, AbortGivesTheRuntimesReason) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer's allocator reports the free itself";
#endif
  WriteCrashingLibrary("crash_test heap", false);
  CrashOutcome run = RunCrash();
  EXPECT_EQ(run.status, SIGABRT);
  EXPECT_EQ(run.err, "free(): invalid pointer\nglimor: Aborted\n");
  ASSERT_TRUE(run.boxShown);
  std::string where = LibdwPresent() ? "FreeInsideBlock (libcrash_test_extension.so)"
                                     : "libcrash_test_extension.so";
  EXPECT_EQ(run.boxText.substr(0, run.boxText.find("\n\nA report")),
            "Glimor stopped unexpectedly: Aborted in " + where + ".\n\nfree(): invalid pointer");
  EXPECT_NE(Section(run.copied, "Last output on standard error:").find("free(): invalid pointer"),
            std::string::npos)
      << run.copied;
}

// Reports never fill a disk: with ten older reports there, the crash's own
// is kept and the oldest goes; other files stay.
TEST_F(Crash, KeepsTheLastTenReports) {
  std::vector<std::string> older;
  for (int i = 0; i < 10; ++i) {
    char name[64];
    std::snprintf(name, sizeof name, "2020010%dT000000.000000Z-0000100.crash", i);
    older.push_back(name);
    WriteFile(reportsPath + "/" + name, "glimor crash report 1\n");
  }
  WriteFile(reportsPath + "/notes.txt", "mine\n");
  WriteCrashingLibrary("crash_test null", false);
  CrashOutcome run = RunCrash();
  ASSERT_TRUE(run.boxShown);
  std::vector<std::string> kept = Reports();
  std::vector<std::string> expected(older.begin() + 1, older.end());
  ASSERT_EQ(kept.size(), 10u);
  EXPECT_EQ(std::vector<std::string>(kept.begin(), kept.end() - 1), expected);
  char own[32];
  std::snprintf(own, sizeof own, "Z-%07d.crash", static_cast<int>(run.pid));
  EXPECT_EQ(kept.back().substr(kept.back().size() - std::strlen(own)), own);
  EXPECT_EQ(ReadFile(reportsPath + "/notes.txt"), "mine\n");
}

// A reports' directory that cannot be made (its parent is a file) or is
// read-only (by its mode, or for root, a read-only bind mount in a private
// mount namespace) costs the report, never the box: the box says that none
// was written, and the process still ends by its signal after its line.
TEST_F(Crash, NoReportStillShowsTheBox) {
  struct Case {
    const char* name;
    std::string stateHome;
    std::vector<std::string> argv;  // glimor's own command line when empty
  };
  WriteFile(state / "file", "");
  std::vector<Case> cases = {{"parent is a file", state / "file", {}}};
  const std::string readOnly = state / "read-only";
  const std::string reports = readOnly + "/glimor/crashes";
  ShellText("mkdir -p '" + reports + "'");
  if (geteuid() != 0) {
    ASSERT_EQ(chmod(reports.c_str(), 0500), 0);
    cases.push_back({"read-only by its mode", readOnly, {}});
  } else if (!Emulated() && !ShellText("command -v unshare").empty()) {
    cases.push_back(
        {"read-only mount",
         readOnly,
         {"unshare", "--mount", "sh", "-c",
          "mount --bind \"$1\" \"$1\" && mount -o remount,bind,ro \"$1\" && exec \"$2\"", "sh",
          reports, launch.binary}});
  }
  WriteCrashingLibrary("crash_test null", false);
  for (const Case& c : cases) {
    launch.env["XDG_STATE_HOME"] = c.stateHome;
    CrashOutcome run = RunCrash(kEventSeconds, c.argv);
    EXPECT_EQ(run.status, SIGSEGV) << c.name;
    EXPECT_EQ(run.err, "glimor: Segmentation fault in libcrash_test_extension.so\n") << c.name;
    ASSERT_TRUE(run.boxShown) << c.name;
    EXPECT_EQ(run.boxText,
              "Glimor stopped unexpectedly: Segmentation fault in libcrash_test_extension.so.\n\n"
              "No crash report was written.")
        << c.name;
  }
  EXPECT_EQ(ShellText("ls -A '" + reports + "'"), "");
  chmod(reports.c_str(), 0700);
}

// glimor stripped, its debug information installed by build id under
// /usr/lib/debug (bound there in a private mount namespace): the report
// gives glimor's own frames their source lines, which the stripped binary
// alone does not have. The build's glimor is split as the package build
// splits it; in the package check (GLIMOR_TEST_PACKAGE_CHECK=1) the
// packaged glimor runs too, with the glimor-dbgsym package's files.
TEST_F(Crash, InstalledDebugInformationGivesLines) {
  if (!LibdwPresent()) GTEST_SKIP() << "libdw.so.1 is not installed for this architecture";
  if (Emulated()) GTEST_SKIP() << "the emulator runs the binary itself";
  if (geteuid() != 0 || ShellText("command -v unshare objcopy strip dpkg-deb").empty()) {
    GTEST_SKIP() << "needs root, unshare, objcopy, strip and dpkg-deb";
  }
  struct Case {
    const char* name;
    std::string binary, debug;
  };
  TempDir split, packaged;
  std::string id = ReadelfBuildId(launch.binary);
  ASSERT_GT(id.size(), 2u);
  std::string file = split / (".build-id/" + id.substr(0, 2) + "/" + id.substr(2) + ".debug");
  WriteFile(file, "");
  int status = 0;
  ShellText("objcopy --only-keep-debug '" + launch.binary + "' '" + file + "' && strip " +
                "--remove-section=.comment --strip-unneeded '" + launch.binary + "'",
            &status);
  ASSERT_EQ(status, 0);
  std::vector<Case> cases = {{"the build's glimor", launch.binary, split.path()}};
  const char* packageCheck = std::getenv("GLIMOR_TEST_PACKAGE_CHECK");
  if (packageCheck != nullptr && std::string(packageCheck) == "1") {
    ShellText("cd '" PACKAGE_CHECK_DIR
              "/first' && for deb in glimor_*.deb glimor-dbgsym_*.deb; "
              "do dpkg-deb -x \"$deb\" '" +
                  packaged.path() + "' || exit 1; done",
              &status);
    ASSERT_EQ(status, 0) << "no glimor and glimor-dbgsym packages in " PACKAGE_CHECK_DIR "/first";
    cases.push_back(
        {"the packaged glimor", packaged / "usr/bin/glimor", packaged / "usr/lib/debug"});
  }
  WriteCrashingLibrary("crash_test null", false);
  for (const Case& c : cases) {
    launch.binary = c.binary;
    CrashOutcome bare = RunCrash();
    ASSERT_TRUE(bare.boxShown) << c.name;
    std::string backtrace = Section(bare.copied, "Backtrace of the crashed thread:");
    EXPECT_FALSE(NamesMainsLine(backtrace)) << c.name << "\n" << backtrace;
    CrashOutcome run = RunCrash(
        15, {"unshare", "--mount", "sh", "-c", "mount --bind \"$1\" /usr/lib/debug && exec \"$2\"",
             "sh", c.debug, c.binary});
    ASSERT_TRUE(run.boxShown) << c.name;
    backtrace = Section(run.copied, "Backtrace of the crashed thread:");
    EXPECT_TRUE(NamesMainsLine(backtrace)) << c.name << "\n" << backtrace;
  }
}

// A panic in the extension's destructor while the process exits shows the
// box in a fresh image, as any other panic: the text on standard error, and
// status 1 once the box is dismissed.
TEST_F(Crash, PanicWhileExitingShowsTheBox) {
  WriteCrashingLibrary("crash_test at-exit panic; exit 0", false);
  GlimorOutcome run = RunGlimor(launch);
  EXPECT_TRUE(run.shown);
  EXPECT_TRUE(run.aliveWhileShown);
  EXPECT_TRUE(run.exited);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "exit-time panic\n");
}

// What a library did to the descriptors before it crashed: closed 3-1023
// and opened a file of its own (which takes the saved error stream's
// number), or used up every descriptor. The line still goes to standard
// error (not into the file) with its module, the box shows, and glimor's
// standard output and error reach their end at the crash, not when the box
// is dismissed. (An emulator that serves /proc/self/maps itself needs
// descriptors of its own to do so: there the used-up case may lose the
// module.)
TEST_F(Crash, DescriptorsTheLibraryLeft) {
  TempDir work;
  const std::string data = work / "data.txt";
  const std::string scripts[] = {"crash_test reuse-stream {" + data + "}", "crash_test files"};
  const std::string line = "glimor: Segmentation fault in libcrash_test_extension.so\n";
  for (const std::string& script : scripts) {
    const bool moduleMayGo = Emulated() && script == "crash_test files";
    WriteFile(data, "");
    WriteCrashingLibrary(script, false);
    launch.timeoutSeconds = 15;
    CrashOutcome run = RunCrash();
    EXPECT_FALSE(run.timedOut) << script << ": the box kept glimor's output open";
    EXPECT_EQ(run.status, SIGSEGV) << script;
    if (!moduleMayGo || run.err != "glimor: Segmentation fault\n") {
      EXPECT_EQ(run.err, line) << script;
    }
    EXPECT_TRUE(run.boxShown) << script;
    EXPECT_EQ(ReadFile(data), "") << script << ": the line went into the library's file";
  }
}

// Standard error is a FIFO that nobody reads, filled up by the library
// before it crashes: the line cannot be written, and after a short wait the
// box shows and the process ends by the signal (it used to hang in the
// write).
TEST_F(Crash, FullErrorStreamDoesNotHang) {
  if (Emulated()) GTEST_SKIP() << "the shell cannot start the emulated glimor itself";
  TempDir work;
  const std::string fifo = work / "stderr";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  WriteCrashingLibrary("crash_test full-stderr", false);
  const std::string binary = launch.binary;
  launch.binary = "/bin/sh";
  launch.args = {"-c", "exec \"$0\" 2>\"$1\"", binary, fifo};
  launch.timeoutSeconds = 15;
  CrashOutcome run = RunCrash();
  close(reader);
  EXPECT_FALSE(run.timedOut) << "the crash handler hung on the full stream";
  EXPECT_EQ(run.status, SIGSEGV);
  EXPECT_TRUE(run.boxShown);
}

// Two threads crash at once (two workers, or the main thread and a worker):
// the second waits for the first, so that every run has its one line and
// its box.
TEST_F(Crash, TwoCrashesAtOnce) {
  const std::string line = "glimor: Segmentation fault in libcrash_test_extension.so\n";
  for (const char* script : {"crash_test two-threads", "crash_test main-and-worker"}) {
    WriteCrashingLibrary(script, false);
    for (int run = 0; run < 10; ++run) {
      CrashOutcome outcome = RunCrash();
      EXPECT_EQ(outcome.status, SIGSEGV) << script << ", run " << run;
      EXPECT_EQ(outcome.err, line) << script << ", run " << run;
      EXPECT_TRUE(outcome.boxShown) << script << ", run " << run;
    }
  }
}

// A crash signal of another kind that arrives while the handler runs (an
// abort, sent as it names the fault) waits until the handler is done: the
// process still ends by the first signal, after its line, and its box shows.
TEST_F(Crash, OtherCrashSignalWaitsForTheHandler) {
  launch.env["LD_PRELOAD"] = ABORT_WHILE_HANDLING;
  AddSanitizerOption(launch, "verify_asan_link_order=0");  // it comes after the preload
  WriteCrashingLibrary("crash_test null", false);
  CrashOutcome run = RunCrash();
  EXPECT_EQ(run.status, SIGSEGV);
  EXPECT_EQ(run.err, "glimor: Segmentation fault in libcrash_test_extension.so\n");
  EXPECT_TRUE(run.boxShown);
}

// A crash inside the box's own drawing ends the box's process by the signal:
// no second box, no loop.
TEST_F(Crash, CrashInTheBoxEndsBySignal) {
  if (!adopted) GTEST_SKIP() << "the emulator does not let this process adopt the box";
  launch.env["LD_PRELOAD"] = BOX_DRAWING_CRASH;
  AddSanitizerOption(launch, "verify_asan_link_order=0");  // it comes after the preload
  WriteCrashingLibrary("crash_test null", false);
  CrashOutcome run = RunCrash(3);
  EXPECT_EQ(run.status, SIGSEGV);
  ASSERT_EQ(run.leftBehind.size(), 1u);
  EXPECT_TRUE(WIFSIGNALED(run.leftBehind[0]));
  EXPECT_EQ(WTERMSIG(run.leftBehind[0]), SIGSEGV);
}

// With core dumps on (a limit without bound, the machine's pattern naming
// a file in the working directory), the core file is the crashed process's:
// its pid, the signal it ended by, its program name, and the crashing
// thread's registers as the fault left them (in the extension, not in the
// handler).
TEST_F(Crash, CoreDumpIsOfTheCrashedProcess) {
  if (Emulated()) GTEST_SKIP() << "the emulator writes core files of its own";
  std::string pattern = ReadFile("/proc/sys/kernel/core_pattern");
  pattern = pattern.substr(0, pattern.find('\n'));
  if (pattern.empty() || pattern[0] == '|' || pattern.find('/') != std::string::npos) {
    GTEST_SKIP() << "/proc/sys/kernel/core_pattern is '" << pattern
                 << "': core files do not go to the process's working directory";
  }
  rlimit previous;
  getrlimit(RLIMIT_CORE, &previous);
  if (previous.rlim_max != RLIM_INFINITY) GTEST_SKIP() << "the hard core file limit is bounded";
  rlimit unlimited = {RLIM_INFINITY, RLIM_INFINITY};
  ASSERT_EQ(setrlimit(RLIMIT_CORE, &unlimited), 0);
  TempDir work;
  launch.cwd = work.path();
  AddSanitizerOption(launch, "disable_coredump=0");
  WriteCrashingLibrary("crash_test null", false);
  CrashOutcome run = RunCrash();
  setrlimit(RLIMIT_CORE, &previous);

  EXPECT_EQ(run.status, SIGSEGV);
  EXPECT_TRUE(run.coreDumped);
  std::vector<std::string> cores = CoreFiles(work.path());
  ASSERT_EQ(cores.size(), 1u);
  std::string core = ReadFile(work / cores[0]);
  std::string status = CoreNote(core, NT_PRSTATUS);
  std::string info = CoreNote(core, NT_PRPSINFO);
  ASSERT_EQ(status.size(), sizeof(elf_prstatus));
  ASSERT_EQ(info.size(), sizeof(elf_prpsinfo));
  elf_prstatus crashed;
  std::memcpy(&crashed, status.data(), sizeof crashed);
  elf_prpsinfo program;
  std::memcpy(&program, info.data(), sizeof program);
  EXPECT_EQ(crashed.pr_pid, run.pid);
  EXPECT_EQ(crashed.pr_cursig, SIGSEGV);
  EXPECT_STREQ(program.pr_fname, "glimor");
  EXPECT_EQ(MappedFileAt(core, SavedInstruction(crashed)), "libcrash_test_extension.so");
}

// A child that an extension forked without exec crashes: glimor itself
// goes on, and neither a line nor a box says it stopped.
TEST_F(Crash, CrashOfAForkedChildIsNotGlimors) {
  WriteCrashingLibrary("puts [crash_test child]; exit 0", false);
  CrashOutcome run = RunCrash(2);
  EXPECT_TRUE(run.exited);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, std::to_string(SIGSEGV) + "\n");
  EXPECT_EQ(WithNulRunsCounted(run.err), "");
  EXPECT_FALSE(run.boxShown);
}

// The variable leaves the crash to the system: no line, no box, and the
// process ends by the signal.
TEST_F(Crash, VariableTurnsItOff) {
  launch.env["GLIMOR_NO_CRASH_BOX"] = "1";
  AddSanitizerOption(launch, "handle_segv=0");
  WriteCrashingLibrary("crash_test null", false);
  CrashOutcome run = RunCrash(2);
  EXPECT_EQ(run.status, SIGSEGV);
  EXPECT_EQ(run.err, "");
  EXPECT_FALSE(run.boxShown);
  EXPECT_TRUE(run.leftBehind.empty());
}
