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
#include "shell/crash/crash_report.h"
#include "shell/crash/error_capture.h"
#include "shell/crash/mapping_list.h"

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

// Copies the file name (without its directory) of the mapping that holds
// the address to the Found's name; ends the list's reading once found.
struct Found {
  uintptr_t address;
  char* name;
  size_t size;
  bool found;
};

bool CheckMapping(const Mapping& mapping, void* context) {
  auto* wanted = static_cast<Found*>(context);
  if (wanted->address < mapping.start || wanted->address >= mapping.end) return true;
  if (mapping.path == nullptr) return false;
  const char* base = std::strrchr(mapping.path, '/') + 1;
  size_t length = std::strlen(base);
  if (length == 0 || length >= wanted->size) return false;
  std::memcpy(wanted->name, base, length + 1);
  wanted->found = true;
  return false;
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
  Found wanted = {address, name, size, false};
  ForEachMapping(maps, CheckMapping, &wanted);
  close(maps);
  return wanted.found;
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
void StartBox(const char* text, const char* report) {
  if (_Fork() != 0) return;
  for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) close(fd);
  int none = open("/dev/null", O_RDWR);
  if (none >= 0) {
    for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) dup2(none, fd);
  }
  ExecErrorBox(kBoxTitle, text, none >= 0 ? STDERR_FILENO : -1, report);
  _exit(1);
}

// Adds the last lines the runtime wrote to standard error just before the
// abort (glibc's heap checks, assert, the C++ runtime's terminate): at most
// three lines, their control characters but tabs as blanks.
void AddAbortReason(FixedText& text) {
  char captured[512];
  size_t length = CapturedError(captured, sizeof captured - 1, true);
  while (length > 0 && (captured[length - 1] == '\n' || captured[length - 1] == ' ')) --length;
  if (length == 0) return;
  size_t start = length;
  for (int lines = 0; start > 0; --start) {
    if (captured[start - 1] == '\n' && ++lines == 3) break;
  }
  for (size_t i = start; i < length; ++i) {
    unsigned char c = static_cast<unsigned char>(captured[i]);
    if (c < 0x20 && c != '\n' && c != '\t') captured[i] = ' ';
  }
  captured[length] = '\0';
  text << "\n\n" << captured + start;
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
  // What glimor wrote to standard error before the crash (an abort's reason
  // among it) comes first, and is in the report.
  WaitForCapturedError(200);

  FixedText line;
  line << "glimor: " << description;
  char module[256];
  // A signal the kernel raised for an instruction names that instruction's
  // module; one sent by a process (or abort) has no faulting instruction.
  bool inModule =
      info->si_code > 0 && ModuleAt(FaultingInstruction(context), module, sizeof module);
  if (inModule) line << " in " << module;
  line << "\n";
  WriteErrorBytes(line.c_str(), line.size());

  FixedText text;
  text << "Glimor stopped unexpectedly: " << description;
  if (inModule) text << " in " << module;
  text << ".";
  if (signal == SIGABRT) AddAbortReason(text);
  static char report[4096];
  const char* reportArgument = nullptr;
  if (CrashReportPrepared()) {
    reportArgument = WriteCrashReport(signal, info, context, report, sizeof report) ? report : "";
  }
  StartBox(text.c_str(), reportArgument);
  EndBySignal(signal);
}

}  // namespace

// Threads that glimor's process starts get an alternate stack of their own
// (shell/crash/thread_start.cpp).
bool CrashHandlingWanted() {
  const char* off = std::getenv(kNoCrashBox);
  return off == nullptr || *off == '\0';
}

void InstallCrashHandler() {
  if (!CrashHandlingWanted()) return;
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
