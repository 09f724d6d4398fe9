// The launch state: saved at the start, restored before the box process's exec.
#include "shell/box/launch_state.h"

#include <elf.h>
#include <fcntl.h>
#include <limits.h>
#include <link.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>

namespace {

// How /proc/self/exe relates to glimor's own file.
enum class Self { kUnknown, kProgram, kLoader, kTool };

// Plain data only: nothing here has a destructor, so a panic or a crash
// while exit runs still reads it whole.
struct LaunchState {
  bool saved = false;
  pid_t process = 0;
  rlimit limits[RLIM_NLIMITS] = {};
  bool limitKnown[RLIM_NLIMITS] = {};
  int deathSignal = 0;
  sigset_t mask = {};
  sigset_t ignored = {};
  Self self = Self::kUnknown;
  char program[PATH_MAX] = {};
} state;

bool SameFile(const char* a, const char* b) {
  struct stat first, second;
  return stat(a, &first) == 0 && stat(b, &second) == 0 && first.st_dev == second.st_dev &&
         first.st_ino == second.st_ino;
}

// Copies the path of the file mapped at the address, as /proc/self/maps
// lists it, to path; false when no file is mapped there.
bool MappedFile(uintptr_t address, char* path, size_t size) {
  FILE* maps = std::fopen("/proc/self/maps", "re");
  if (maps == nullptr) return false;
  char line[PATH_MAX + 128];
  bool found = false;
  while (!found && std::fgets(line, sizeof line, maps) != nullptr) {
    unsigned long start = 0, end = 0;
    int pathStart = 0;
    if (std::sscanf(line, "%lx-%lx %*s %*s %*s %*s %n", &start, &end, &pathStart) < 2) continue;
    if (address < start || address >= end || line[pathStart] != '/') continue;
    size_t length = std::strcspn(line + pathStart, "\n");
    if (length >= size) break;
    std::memcpy(path, line + pathStart, length);
    path[length] = '\0';
    found = true;
  }
  std::fclose(maps);
  return found;
}

// The interpreter (dynamic loader) that glimor's program headers name.
int FindInterpreter(dl_phdr_info* info, size_t, void* data) {
  for (int i = 0; i < info->dlpi_phnum; ++i) {
    if (info->dlpi_phdr[i].p_type == PT_INTERP) {
      *static_cast<const char**>(data) =
          reinterpret_cast<const char*>(info->dlpi_addr + info->dlpi_phdr[i].p_vaddr);
    }
  }
  return 1;  // the first object listed is the program itself
}

// Decides what /proc/self/exe is. Started through the loader (`ld.so
// glimor`, as from a mount that forbids executing files) it is the loader,
// and glimor's file is only one of its mappings; under valgrind it is the
// tool, whatever readlink says (valgrind answers that with glimor's path).
// A mapped file that stat cannot reach (deleted since) leaves it to
// /proc/self/exe.
void FindProgram() {
  char self[PATH_MAX];
  ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
  if (length <= 0) return;
  self[length] = '\0';
  char mapped[PATH_MAX];
  struct stat mappedFile;
  if (!MappedFile(reinterpret_cast<uintptr_t>(&FindProgram), mapped, sizeof mapped) ||
      stat(mapped, &mappedFile) != 0 || SameFile("/proc/self/exe", mapped)) {
    state.self = Self::kProgram;
    std::memcpy(state.program, self, static_cast<size_t>(length) + 1);
    return;
  }
  std::memcpy(state.program, mapped, std::strlen(mapped) + 1);
  const char* interpreter = nullptr;
  dl_iterate_phdr(FindInterpreter, &interpreter);
  state.self = interpreter != nullptr && SameFile("/proc/self/exe", interpreter) ? Self::kLoader
                                                                                 : Self::kTool;
}

}  // namespace

void SaveLaunchState() {
  state.process = getpid();
  for (int resource = 0; resource < RLIM_NLIMITS; ++resource) {
    state.limitKnown[resource] = getrlimit(resource, &state.limits[resource]) == 0;
  }
  prctl(PR_GET_PDEATHSIG, &state.deathSignal);
  sigprocmask(SIG_BLOCK, nullptr, &state.mask);
  sigemptyset(&state.ignored);
  for (int signal = 1; signal < NSIG; ++signal) {
    struct sigaction action;
    if (sigaction(signal, nullptr, &action) == 0 && (action.sa_flags & SA_SIGINFO) == 0 &&
        action.sa_handler == SIG_IGN) {
      sigaddset(&state.ignored, signal);
    }
  }
  FindProgram();
  state.saved = true;
}

const char* ProgramPath() { return state.program[0] != '\0' ? state.program : nullptr; }

void RestoreLaunchState() {
  if (!state.saved) return;
  for (int resource = 0; resource < RLIM_NLIMITS; ++resource) {
    rlimit now;
    const rlimit& saved = state.limits[resource];
    if (!state.limitKnown[resource] || getrlimit(resource, &now) != 0) continue;
    if (now.rlim_cur == saved.rlim_cur && now.rlim_max == saved.rlim_max) continue;
    if (setrlimit(resource, &saved) == 0) continue;
    // Raising a hard limit needs privilege: the soft one goes as far up as it may.
    rlimit reachable = {saved.rlim_cur < now.rlim_max ? saved.rlim_cur : now.rlim_max,
                        now.rlim_max};
    setrlimit(resource, &reachable);
  }
  if (getpid() == state.process) prctl(PR_SET_PDEATHSIG, state.deathSignal);
  for (int signal = 1; signal < NSIG; ++signal) {
    struct sigaction now;
    if (signal == SIGKILL || signal == SIGSTOP || sigaction(signal, nullptr, &now) != 0) continue;
    bool ignoredNow = (now.sa_flags & SA_SIGINFO) == 0 && now.sa_handler == SIG_IGN;
    bool ignoredThen = sigismember(&state.ignored, signal) == 1;
    if (ignoredNow == ignoredThen) continue;
    struct sigaction wanted = {};
    wanted.sa_handler = ignoredThen ? SIG_IGN : SIG_DFL;
    sigemptyset(&wanted.sa_mask);
    sigaction(signal, &wanted, nullptr);
  }
  itimerval off = {};
  for (int timer : {ITIMER_REAL, ITIMER_VIRTUAL, ITIMER_PROF}) setitimer(timer, &off, nullptr);
  sigprocmask(SIG_SETMASK, &state.mask, nullptr);
}

void ExecRunningProgram(char* const* argv, char* const* envp) {
  if (state.self == Self::kProgram) {
    execve("/proc/self/exe", argv, envp);
  } else if (state.self == Self::kLoader) {
    // The loader runs the program named by its first argument, with the
    // arguments after it.
    char* words[16];
    size_t count = 0;
    words[count++] = argv[0];
    words[count++] = state.program;
    for (size_t i = 1; argv[i] != nullptr && count < sizeof words / sizeof *words - 1; ++i) {
      words[count++] = argv[i];
    }
    words[count] = nullptr;
    execve("/proc/self/exe", words, envp);
  }
}
