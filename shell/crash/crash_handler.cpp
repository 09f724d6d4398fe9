// The crash signals' handler: only async-signal-safe work, then the default action.
#include "shell/crash/crash_handler.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <ucontext.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "shell/box/error_box_exec.h"
#include "shell/box/error_stream.h"

namespace {

const int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};

// Set to a non-empty value, it leaves the crash signals to the system.
constexpr char kNoCrashBox[] = "GLIMOR_NO_CRASH_BOX";

// The handler's stack on the main thread: one whose own stack overflowed
// has no room left for a signal frame.
alignas(16) char alternateStack[64 * 1024];

// Set by the first crash of the process. A crash on another thread while
// the first is handled waits for the first to end the process; a fault
// inside the handler itself ends it at once, since the crash signals are
// blocked while it runs.
std::atomic<bool> crashing{false};

// How long a second crash waits for the first: more than the first's
// bounded write of its line and its fork need.
constexpr int kSecondCrashWaitMilliseconds = 5000;

// A descriptor held from installation on (on /proc/self/maps), so that a
// crash with every descriptor used up still has one to name its module
// with; with the file it holds.
int spareFd = -1;
dev_t spareDevice = 0;
ino_t spareInode = 0;

// glimor's own process: a child that a library forked without exec shares
// the handler, but its crash is not glimor's.
pid_t glimorProcess = 0;

// Text put together in a fixed buffer: a signal handler may not allocate.
class FixedText {
 public:
  FixedText& operator<<(const char* part) {
    while (*part != '\0' && length_ < sizeof data_ - 1) data_[length_++] = *part++;
    data_[length_] = '\0';
    return *this;
  }
  const char* c_str() const { return data_; }
  size_t size() const { return length_; }

 private:
  char data_[1024] = {};
  size_t length_ = 0;
};

// The instruction that faulted, or 0 where this architecture's context is
// not known here.
uintptr_t FaultingInstruction(const void* context) {
  const auto* machine = &static_cast<const ucontext_t*>(context)->uc_mcontext;
#if defined(__x86_64__)
  return static_cast<uintptr_t>(machine->gregs[REG_RIP]);
#elif defined(__aarch64__)
  return static_cast<uintptr_t>(machine->pc);
#else
  (void)machine;
  return 0;
#endif
}

// Reads a hexadecimal number at text, advancing it past the digits.
uintptr_t ReadHex(const char*& text) {
  uintptr_t value = 0;
  for (;; ++text) {
    char c = *text;
    int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
    if (digit < 0) return value;
    value = value << 4 | static_cast<uintptr_t>(digit);
  }
}

// Copies the file name (without its directory) of the mapping listed on the
// line of /proc/self/maps to name, when the mapping holds the address.
bool LineHolds(const char* line, uintptr_t address, char* name, size_t size) {
  uintptr_t start = ReadHex(line);
  if (*line++ != '-') return false;
  uintptr_t end = ReadHex(line);
  if (address < start || address >= end) return false;
  // The path follows four fields: permissions, offset, device and inode.
  for (int field = 0; field < 4; ++field) {
    while (*line == ' ') ++line;
    while (*line != '\0' && *line != ' ') ++line;
  }
  while (*line == ' ') ++line;
  if (*line != '/') return false;
  const char* base = std::strrchr(line, '/') + 1;
  size_t length = std::strlen(base);
  if (length == 0 || length >= size) return false;
  std::memcpy(name, base, length + 1);
  return true;
}

// Opens /proc/self/maps. Where every descriptor is in use, the one held
// since installation gives its number up for it, provided it still holds
// that file (a library may have closed it and given the number to a file of
// its own).
int OpenMaps() {
  int fd = open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
  if (fd >= 0 || (errno != EMFILE && errno != ENFILE) || spareFd < 0) return fd;
  struct stat identity;
  if (fstat(spareFd, &identity) != 0 || identity.st_dev != spareDevice ||
      identity.st_ino != spareInode) {
    return -1;
  }
  close(spareFd);
  spareFd = -1;
  return open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
}

// Finds the file mapped at the address by reading /proc/self/maps with
// plain system calls (the loader's own lookup may take a lock that the
// crashed thread holds); false when none holds it or the list cannot be read.
bool ModuleAt(uintptr_t address, char* name, size_t size) {
  int maps = OpenMaps();
  if (maps < 0) return false;
  char buffer[4096];
  size_t kept = 0;
  bool found = false;
  for (;;) {
    ssize_t got = read(maps, buffer + kept, sizeof buffer - 1 - kept);
    if (got <= 0) break;
    size_t filled = kept + static_cast<size_t>(got);
    buffer[filled] = '\0';
    char* line = buffer;
    for (char* newline; !found && (newline = std::strchr(line, '\n')) != nullptr;
         line = newline + 1) {
      *newline = '\0';
      found = LineHolds(line, address, name, size);
    }
    if (found) break;
    // An unfinished last line moves to the front; one that fills the whole
    // buffer is dropped.
    kept = static_cast<size_t>(buffer + filled - line);
    if (kept == sizeof buffer - 1) kept = 0;
    std::memmove(buffer, line, kept);
  }
  close(maps);
  return found;
}

// Starts the error box showing the text in a child process, which shares
// nothing with whoever started glimor: standard input, output and error are
// /dev/null in it (or closed, where /dev/null cannot be opened), so that a
// reader of glimor's output sees its end at once. They are closed before
// /dev/null is opened, so that a crash with every descriptor used up still
// has room for it. The child runs nothing of the crashed state but the exec
// (a fork without the fork handlers that a library may have registered);
// the crash signals stay blocked in it until then, so that a fault there
// ends it at once.
void StartBox(const char* text) {
  if (_Fork() != 0) return;
  for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) close(fd);
  int none = open("/dev/null", O_RDWR);
  if (none >= 0) {
    for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) dup2(none, fd);
  }
  ExecErrorBox(kBoxTitle, text, none >= 0 ? STDERR_FILENO : -1);
  _exit(1);
}

// Waits, for a bounded time, while the first crash's handler does its work
// and ends the process.
void WaitForFirstCrash() {
  const timespec pause = {0, 10 * 1000 * 1000};
  for (int waited = 0; waited < kSecondCrashWaitMilliseconds; waited += 10) {
    nanosleep(&pause, nullptr);
  }
}

// Restores the signal's default action and sends the signal again. It is
// blocked while the handler runs, so it arrives as soon as the handler
// returns, with the context of the crash restored: the core dump, where the
// system takes one, shows the thread as the crash left it.
void EndBySignal(int signal) {
  struct sigaction fallback = {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  sigaction(signal, &fallback, nullptr);
  raise(signal);
}

void OnCrash(int signal, siginfo_t* info, void* context) {
  if (getpid() != glimorProcess) {
    EndBySignal(signal);
    return;
  }
  if (crashing.exchange(true)) {
    WaitForFirstCrash();
    EndBySignal(signal);
    return;
  }
  const char* description = sigdescr_np(signal);
  if (description == nullptr) description = "Unknown signal";

  FixedText line;
  line << "glimor: " << description;
  char module[256];
  // A signal the kernel raised for an instruction names that instruction's
  // module; one sent by a process (or abort) has no faulting instruction.
  if (info->si_code > 0 && ModuleAt(FaultingInstruction(context), module, sizeof module)) {
    line << " in " << module;
  }
  line << "\n";
  WriteErrorBytes(line.c_str(), line.size());

  FixedText text;
  text << "Glimor stopped unexpectedly: " << description
       << ".\n\nThe framework's log and, where the system keeps one, a core dump have the "
          "details.";
  StartBox(text.c_str());
  EndBySignal(signal);
}

}  // namespace

// Threads that glimor's process starts get an alternate stack of their own
// (shell/crash/thread_start.cpp).
void InstallCrashHandler() {
  const char* off = std::getenv(kNoCrashBox);
  if (off != nullptr && *off != '\0') return;
  glimorProcess = getpid();
  spareFd = open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
  struct stat identity;
  if (spareFd >= 0 && fstat(spareFd, &identity) == 0) {
    spareDevice = identity.st_dev;
    spareInode = identity.st_ino;
  }
  stack_t stack = {};
  stack.ss_sp = alternateStack;
  stack.ss_size = sizeof alternateStack;
  sigaltstack(&stack, nullptr);

  struct sigaction action = {};
  action.sa_sigaction = OnCrash;
  action.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&action.sa_mask);
  for (int signal : kCrashSignals) sigaddset(&action.sa_mask, signal);
  for (int signal : kCrashSignals) sigaction(signal, &action, nullptr);
}
