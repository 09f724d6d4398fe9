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

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/box_probe.h"
#include "tests/support/glimor_run.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/xserver.h"

namespace {

const char kBoxTitle[] = "Message from Glimor";

// What a crashed glimor left: its own end, and what its error box did.
struct CrashOutcome : ProcessResult {
  pid_t pid = -1;
  bool boxShown = false;
  std::string boxText;  // copied from the box with Ctrl+C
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
    launch.timeoutSeconds = 30;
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
  CrashOutcome RunCrash(double boxSeconds = 15) {
    ProcessOptions options;
    options.argv = {launch.binary};
    options.argv.insert(options.argv.end(), launch.args.begin(), launch.args.end());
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
        outcome.boxText = ReadSelection(TestDisplay(), "CLIPBOARD");
        PressKey(TestDisplay(), "Return", box);
      }
      outcome.leftBehind = ReapGroup(pid, 10, adopted);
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

}  // namespace

// The error box's text for the signal's description.
std::string CrashText(const std::string& description) {
  return "Glimor stopped unexpectedly: " + description +
         ".\n\nThe framework's log and, where the system keeps one, a core dump have the details.";
}

// Each way an extension crashes glimor (its stack overflowing too, on the
// main thread or a worker), after start-up, during it or while the process
// exits (in the extension's destructor, or on a worker meanwhile), ends its
// process by the signal (no exit status, as without glimor) after exactly one
// line on standard error, naming the signal and, for a faulting instruction,
// the module that holds it. The error box shows the signal too, and its
// process ends with status 1 once Return dismisses it. Tcl's panic ends by a
// fault inside Tcl in some versions and by abort() in others: either death is
// right.
TEST_F(Crash, ShowsTheBoxAndEndsBySignal) {
  struct Death {
    int signal;
    const char* description;
    const char* module;  // in the line; empty for none
  };
  struct Case {
    const char* script;
    bool duringStartup;
    Death death;
    Death otherDeath;  // signal 0: none
  };
  const char* extension = "libcrash_test_extension.so";
  const Death segv = {SIGSEGV, "Segmentation fault", extension};
  const Death abrt = {SIGABRT, "Aborted", ""};
  const Death none = {0, "", ""};
  std::vector<Case> cases = {
      {"crash_test null", false, segv, none},
      {"crash_test null", true, segv, none},
      {"crash_test overflow", false, segv, none},
      {"crash_test abort", false, abrt, none},
      {"crash_test bus", false, {SIGBUS, "Bus error", extension}, none},
      {"crash_test thread", false, segv, none},
      {"crash_test thread-overflow", false, segv, none},
      {"crash_test at-exit null; exit 0", false, segv, none},
      {"crash_test at-exit worker; exit 0", false, segv, none},
  };
#if !defined(__aarch64__)  // its integer division does not trap
  cases.push_back(
      {"crash_test divide", false, {SIGFPE, "Floating point exception", extension}, none});
#endif
#if defined(__x86_64__)  // Tcl's aarch64 code runs on in a loop after such a panic
  cases.push_back(
      {"crash_test panic", false, {SIGSEGV, "Segmentation fault", "libtcl8.6.so"}, abrt});
#endif
  for (const Case& c : cases) {
    WriteCrashingLibrary(c.script, c.duringStartup);
    CrashOutcome run = RunCrash();
    const Death& death =
        c.otherDeath.signal != 0 && run.status == c.otherDeath.signal ? c.otherDeath : c.death;
    std::string line = std::string("glimor: ") + death.description;
    if (*death.module != '\0') line += std::string(" in ") + death.module;
    EXPECT_FALSE(run.exited) << c.script;
    EXPECT_FALSE(run.timedOut) << c.script;
    EXPECT_EQ(run.status, death.signal) << c.script;
    EXPECT_EQ(run.err, line + "\n") << c.script;
    EXPECT_TRUE(run.boxShown) << c.script;
    EXPECT_EQ(run.boxText, CrashText(death.description)) << c.script;
    if (!adopted) continue;
    ASSERT_EQ(run.leftBehind.size(), 1u) << c.script;
    EXPECT_TRUE(WIFEXITED(run.leftBehind[0]) && WEXITSTATUS(run.leftBehind[0]) == 1) << c.script;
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
  EXPECT_EQ(run.err, "");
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
