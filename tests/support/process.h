// Running a program as a child process for end-to-end tests.
#pragma once

#include <sys/types.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

struct ProcessResult {
  bool exited = false;      // ended by itself (not killed at the time limit)
  int status = -1;          // exit status when exited, else the signal
  bool coreDumped = false;  // killed by a signal, with a core dump
  bool timedOut = false;
  long maxRssKiB = 0;  // the child's peak resident memory
  std::string out;
  std::string err;
};

struct ProcessOptions {
  std::vector<std::string> argv;
  std::map<std::string, std::string> env;  // the child's whole environment
  std::string cwd;                         // empty: the test's own
  std::string input;                       // written to standard input
  double timeoutSeconds = 20;              // from the start; the helpers' time counts
  // Called about every 50 ms while the child runs, with its pid; returns
  // false once it has done its work, so it is not called again.
  std::function<bool(pid_t)> whileRunning;
  // Called with the child's pid once it has ended and its output is closed,
  // before whatever it left running in its process group is killed.
  std::function<void(pid_t)> afterEnd;
};

// The command that runs the program: its own path, or, for a program built
// for this test's architecture while the test itself runs emulated (a
// cross build), the emulator and the path, since such programs cannot be
// started directly.
std::vector<std::string> TargetCommand(const std::string& program);

// True for an ELF file made for the machine this test program was built
// for (x86-64 natively, aarch64 in the arm64 build).
bool IsTargetProgram(const std::string& path);

// True when the tests run under an emulator (a cross build).
bool Emulated();

// Starts the program (through TargetCommand), feeds its input, waits for it (killing its process
// group at the time limit) and returns its status and output.
ProcessResult RunProcess(const ProcessOptions& options);

// The environment a test child starts from: PATH, HOME, XDG_CACHE_HOME in
// the build tree, LANG=C.UTF-8, the sanitizers' options and, under
// emulation, GLIMOR_BOX_WRAPPER naming the emulator, so the host's other
// variables (DISPLAY, VELOR_LIBRARY) stay out.
std::map<std::string, std::string> BaseEnvironment();

// Runs the command line with /bin/sh -c (through RunProcess, in
// BaseEnvironment with the variables in env added) and returns its status
// and output. Whatever the command leaves running in its process group is
// killed when it ends.
ProcessResult RunShell(const std::string& command, double timeoutSeconds = 300,
                       const std::map<std::string, std::string>& env = {});

// Runs the command line through popen (sh, in the test's own environment)
// and returns everything it writes to standard output, setting status (when
// given) to its wait status. For the short commands that look at the
// display while another thread of the test may be starting a process: an
// emulated test process that forks on two threads at once can hang, and
// popen starts the shell without forking the test process.
std::string ShellText(const std::string& command, int* status = nullptr);

// Returns the first line of the command line's standard output (ShellText).
std::string ShellOutput(const std::string& command);

// Returns text as one word of a shell command line: in single quotes, each
// single quote in it written as '\''.
std::string ShellQuote(const std::string& text);

// Returns the value printed as "key=value" on a line of its own in output,
// or "<missing key>" when no line has it.
std::string LineValue(const std::string& output, const std::string& key);

// Skips the test, naming the program, when no program of that name is on
// PATH (in a test body; program is a string literal).
#define SKIP_WITHOUT_PROGRAM(program)                                                \
  do {                                                                               \
    if (ShellOutput("command -v " program).empty()) {                                \
      GTEST_SKIP() << program " is not installed (bash tools/setup.sh installs it)"; \
    }                                                                                \
  } while (false)
