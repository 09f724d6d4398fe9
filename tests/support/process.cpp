// Child processes with captured output and a time limit.
#include "tests/support/process.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Runs programs as child processes and hands back their output, exit status and peak memory.
// RunProcess does the work: it forks the child into a process group of its own, then feeds input,
// collects both outputs and watches the clock in one loop. TargetCommand, with the ELF check
// below, decides whether an emulator goes in front of the program. RunShell goes through
// RunProcess, while ShellText and ShellOutput use popen and have no time limit.
bool IsTargetProgram(const std::string& path) {
#if defined(__aarch64__)
  const unsigned kMachine = 183;  // EM_AARCH64
#elif defined(__x86_64__)
  const unsigned kMachine = 62;  // EM_X86_64
#else
  const unsigned kMachine = 0;
#endif
  unsigned char header[20] = {};
  FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return false;
  size_t got = std::fread(header, 1, sizeof header, file);
  std::fclose(file);
  // The machine number is the two bytes at offset 18, read low byte first: 62 and 0 give 62 | 0 <<
  // 8 = 62. A file shorter than 20 bytes never matches.
  return got == sizeof header && std::memcmp(header, "\177ELF", 4) == 0 &&
         (header[18] | header[19] << 8) == kMachine;
}

namespace {

void SetNonBlocking(int fd) { fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK); }

// Reads until the pipe is empty or closed. The descriptor must be non-blocking: an empty pipe then
// makes read fail and gives false, where a blocking one would hold up the caller's loop.
bool Drain(int fd, std::string* into) {
  char buffer[65536];
  for (;;) {
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n > 0) {
      into->append(buffer, static_cast<size_t>(n));
    } else {
      return n == 0;  // true: end of file
    }
  }
}

}  // namespace

bool Emulated() { return std::string(TARGET_EMULATOR) != ""; }

std::vector<std::string> TargetCommand(const std::string& program) {
  // A bare name such as "sh" is opened relative to the current directory here, not looked up on
  // PATH, so it normally fails the ELF check and is started directly.
  if (!Emulated() || !IsTargetProgram(program)) return {program};
  std::vector<std::string> command;
  std::string emulator = TARGET_EMULATOR;
  // Splits at semicolons: "emu;-L;/lib" gives the words emu, -L and /lib. An empty piece in the
  // middle stays an empty word; a trailing semicolon adds none.
  for (size_t start = 0, end; start < emulator.size(); start = end + 1) {
    end = emulator.find(';', start);
    if (end == std::string::npos) end = emulator.size();
    command.push_back(emulator.substr(start, end - start));
  }
  command.push_back(program);
  return command;
}

ProcessResult RunProcess(const ProcessOptions& options) {
  int in[2], out[2], err[2];
  if (pipe(in) != 0 || pipe(out) != 0 || pipe(err) != 0) std::abort();
  std::vector<std::string> command = options.argv;
  if (!command.empty()) {
    std::vector<std::string> start = TargetCommand(command[0]);
    command.erase(command.begin());
    command.insert(command.begin(), start.begin(), start.end());
  }
  std::vector<std::string> envText;
  for (const auto& [name, value] : options.env) envText.push_back(name + "=" + value);

  pid_t pid = fork();
  if (pid == 0) {
    setpgid(0, 0);
    dup2(in[0], 0);
    dup2(out[1], 1);
    dup2(err[1], 2);
    for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) close(fd);
    if (!options.cwd.empty() && chdir(options.cwd.c_str()) != 0) _exit(126);
    std::vector<char*> argv, envp;
    for (const auto& a : command) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (auto& e : envText) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    execvpe(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  setpgid(pid, pid);
  close(in[0]);
  close(out[1]);
  close(err[1]);
  signal(SIGPIPE, SIG_IGN);
  size_t fed = 0;
  if (options.input.empty()) {
    close(in[1]);
    in[1] = -1;
  } else {
    SetNonBlocking(in[1]);
  }
  SetNonBlocking(out[0]);
  SetNonBlocking(err[0]);

  ProcessResult result;
  bool helperDone = !options.whileRunning;
  bool outOpen = true, errOpen = true;
  int waitStatus = 0;
  bool reaped = false;
  auto start = std::chrono::steady_clock::now();
  while (!reaped || outOpen || errOpen) {
    if (in[1] >= 0) {
      ssize_t n = write(in[1], options.input.data() + fed, options.input.size() - fed);
      if (n > 0) fed += static_cast<size_t>(n);
      if (fed == options.input.size() || (n < 0 && errno != EAGAIN)) {
        close(in[1]);
        in[1] = -1;
      }
    }
    struct pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    poll(fds, 2, 50);
    if (outOpen && Drain(out[0], &result.out)) outOpen = false;
    if (errOpen && Drain(err[0], &result.err)) errOpen = false;
    struct rusage usage;
    if (!reaped && wait4(pid, &waitStatus, WNOHANG, &usage) == pid) {
      reaped = true;
      result.maxRssKiB = usage.ru_maxrss;
    }
    if (!reaped && !helperDone) helperDone = !options.whileRunning(pid);
    double elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (elapsed > options.timeoutSeconds) {
      // One that ended by itself did not time out, even when the helper
      // ran past the limit or what it left keeps its output open.
      kill(-pid, SIGKILL);
      if (!reaped) {
        waitpid(pid, &waitStatus, 0);
        reaped = true;
        result.timedOut = true;
      }
      Drain(out[0], &result.out);
      Drain(err[0], &result.err);
      break;
    }
  }
  if (options.afterEnd && !result.timedOut) options.afterEnd(pid);
  // Whatever the child left running in its group goes too.
  kill(-pid, SIGKILL);
  if (in[1] >= 0) close(in[1]);
  close(out[0]);
  close(err[0]);
  if (!result.timedOut && WIFEXITED(waitStatus)) {
    result.exited = true;
    result.status = WEXITSTATUS(waitStatus);
  } else if (WIFSIGNALED(waitStatus)) {
    result.status = WTERMSIG(waitStatus);
    result.coreDumped = WCOREDUMP(waitStatus);
  }
  // Lines that are not the program's own output go: in the coverage build,
  // gcov's runtime writes one for every count file a program that has used
  // up its descriptors cannot open; under emulation, the build machine's
  // loader says that it cannot preload the target's library into the
  // emulator (the emulated loader does).
  std::vector<std::string> foreign;
#ifdef GLIMOR_COVERAGE_BUILD
  foreign.push_back("profiling:");
#endif
  if (Emulated() && options.env.count("LD_PRELOAD") != 0)
    foreign.push_back("ERROR: ld.so: object '");
  std::string kept;
  for (size_t at = 0; at < result.err.size();) {
    size_t end = result.err.find('\n', at);
    end = end == std::string::npos ? result.err.size() : end + 1;
    bool own = true;
    for (const std::string& start : foreign)
      own = own && result.err.compare(at, start.size(), start) != 0;
    if (own) kept.append(result.err, at, end - at);
    at = end;
  }
  result.err = kept;
  return result;
}

std::map<std::string, std::string> BaseEnvironment() {
  std::map<std::string, std::string> env;
  const char* path = std::getenv("PATH");
  env["PATH"] = path ? path : "/usr/local/bin:/usr/bin:/bin";
  const char* home = std::getenv("HOME");
  env["HOME"] = home ? home : "/tmp";
  // Fontconfig's cache goes to the build tree: a build without a writable
  // home (as Debian's build daemons run) gets no warning about it.
  env["XDG_CACHE_HOME"] = TEST_CACHE_DIR;
  env["LANG"] = "C.UTF-8";
  // Crash reports of the programs under test stay out of the user's home.
  const char* temporary = std::getenv("TMPDIR");
  env["XDG_STATE_HOME"] = std::string(temporary != nullptr ? temporary : "/tmp") +
                          "/glimor-test-state-" + std::to_string(getuid());
  // A sanitizer run's settings reach the programs under test too.
  for (const char* name : {"ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS"}) {
    if (const char* value = std::getenv(name)) env[name] = value;
  }
  // An emulated glimor cannot start its box process by itself.
  if (Emulated()) {
    std::string emulator = TARGET_EMULATOR;
    env["GLIMOR_BOX_WRAPPER"] = emulator.substr(0, emulator.find(';'));
  }
  return env;
}

ProcessResult RunShell(const std::string& command, double timeoutSeconds,
                       const std::map<std::string, std::string>& env) {
  ProcessOptions options;
  options.argv = {"/bin/sh", "-c", command};
  options.env = BaseEnvironment();
  // The caller's variables replace base ones of the same name.
  for (const auto& [name, value] : env) options.env[name] = value;
  options.timeoutSeconds = timeoutSeconds;
  return RunProcess(options);
}

std::string ShellText(const std::string& command, int* status) {
  std::string text;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) {
    if (status != nullptr) *status = -1;
    return text;
  }
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) text.append(buffer, n);
  int ended = pclose(pipe);
  // This is the raw wait status, not the exit code: a command that exits with 1 gives 256. It is
  // -1 if the shell could not be started.
  if (status != nullptr) *status = ended;
  return text;
}

std::string ShellOutput(const std::string& command) {
  std::string text = ShellText(command);
  return text.substr(0, text.find('\n'));
}

std::string ShellQuote(const std::string& text) {
  std::string quoted = "'";
  // A single quote cannot be escaped inside single quotes, so the word is closed, an escaped quote
  // added and the word reopened: it's becomes 'it'\''s'.
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

std::string LineValue(const std::string& output, const std::string& key) {
  // The added newline lets the first line match like the others, and keeps key b from matching
  // inside "bb=". For "a=1\nbb=22" and key bb the match is at 4, and 4 + 2 + 2 = 8 is where 22
  // starts.
  std::string text = "\n" + output;
  size_t at = text.find("\n" + key + "=");
  if (at == std::string::npos) return "<missing " + key + ">";
  at += key.size() + 2;
  return text.substr(at, text.find('\n', at) - at);
}
