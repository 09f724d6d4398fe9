// Replacing a failed process with glimor in box mode, and the box mode itself.
#include "shell/box/error_box_exec.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include <tcl.h>

#include "shell/box/crash_symbols.h"
#include "shell/box/error_box.h"
#include "shell/box/error_stream.h"
#include "shell/box/exit_immediately.h"
#include "shell/box/launch_state.h"
#include "shell/box/standard_input.h"

namespace {

// Marks the box process's environment; its value is the failed image's X
// connection descriptor, -1 when it had none.
constexpr char kMarker[] = "GLIMOR_BOX_IMAGE";
constexpr char kWrapper[] = "GLIMOR_BOX_WRAPPER";
char withoutConnection[] = "GLIMOR_BOX_IMAGE=-1";

// What ExecErrorBox hands to execve. A crash or a panic may read it on any
// thread at any moment, while exit runs too: so a block is built whole
// before it is published, never changed after, and never destroyed (one that
// NoteBoxDisplay supersedes stays reachable from its successor).
struct ImageBlock {
  std::string executable, wrapper;
  int connection = -1;
  dev_t connectionDevice = 0;
  ino_t connectionInode = 0;
  std::vector<std::string> environment;  // "NAME=value" entries
  std::vector<char*> envp;               // into environment, null-ended
  // The same, with the marker saying there is no connection: for when the
  // library closed the connection's descriptor or gave its number to another file.
  std::vector<char*> envpWithoutConnection;
  const ImageBlock* superseded = nullptr;
};

std::atomic<const ImageBlock*> published{nullptr};

// Sets the entry of the name in the environment, adding it when absent.
void SetEntry(std::vector<std::string>& environment, const std::string& name,
              const std::string& value) {
  std::string entry = name + "=" + value;
  for (std::string& existing : environment) {
    if (existing.compare(0, name.size() + 1, name + "=") == 0) {
      existing = entry;
      return;
    }
  }
  environment.push_back(entry);
}

// Fills the pointer arrays of the block's environment; the marker entry is
// the last one SetEntry added or changed.
void PointAtEnvironment(ImageBlock& block) {
  const std::string marker = std::string(kMarker) + "=";
  block.envp.clear();
  block.envpWithoutConnection.clear();
  for (std::string& entry : block.environment) {
    block.envp.push_back(&entry[0]);
    bool isMarker = entry.compare(0, marker.size(), marker) == 0;
    block.envpWithoutConnection.push_back(isMarker ? withoutConnection : &entry[0]);
  }
  block.envp.push_back(nullptr);
  block.envpWithoutConnection.push_back(nullptr);
}

// A wrapper named without a slash is looked up on PATH, as a shell would.
std::string FindProgram(const std::string& name) {
  if (name.find('/') != std::string::npos) return name;
  const char* path = std::getenv("PATH");
  std::string directories = path != nullptr ? path : "/usr/bin:/bin";
  size_t start = 0;
  while (start <= directories.size()) {
    size_t end = directories.find(':', start);
    if (end == std::string::npos) end = directories.size();
    std::string candidate = directories.substr(start, end - start) + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return "";
}

// The box process's panic procedure: the box itself failed.
void BoxFailed(const char* format, ...) {
  char reason[4096];
  va_list arguments;
  va_start(arguments, format);
  std::vsnprintf(reason, sizeof reason, format, arguments);
  va_end(arguments);
  ReportBoxFailure(reason);
  ExitImmediately(1);
}

void CloseInheritedDescriptors() {
  if (close_range(3, ~0U, 0) == 0) return;
  long limit = sysconf(_SC_OPEN_MAX);
  for (long fd = 3; fd < limit; ++fd) close(static_cast<int>(fd));
}

// A standard output or error that came closed gets /dev/null, so that the
// box's own descriptors (its X connection) never take those numbers.
void FillClosedStreams() {
  for (int fd : {STDOUT_FILENO, STDERR_FILENO}) {
    if (fcntl(fd, F_GETFD) >= 0) continue;
    int none = open("/dev/null", O_WRONLY);
    if (none >= 0 && none != fd) {
      dup2(none, fd);
      close(none);
    }
  }
}

// The image starts with the ignored signals and the mask glimor started
// with (restored before the exec); handlers that a library's constructor
// installed in it go back to the default action, so a crash of the box ends
// it by the signal. A closed error stream fails the write instead of
// killing the box.
void ResetSignals() {
  struct sigaction standard = {};
  standard.sa_handler = SIG_DFL;
  for (int signal = 1; signal < NSIG; ++signal) {
    struct sigaction now;
    if (sigaction(signal, nullptr, &now) != 0) continue;
    bool handled = (now.sa_flags & SA_SIGINFO) != 0 ||
                   (now.sa_handler != SIG_DFL && now.sa_handler != SIG_IGN);
    if (handled) sigaction(signal, &standard, nullptr);
  }
  struct sigaction ignore = {};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &ignore, nullptr);
}

}  // namespace

void PrepareErrorBoxExec(char** environment) {
  auto* block = new ImageBlock;
  const char* executable = Tcl_GetNameOfExecutable();
  block->executable = executable != nullptr ? executable : "";
  const size_t length = sizeof kMarker - 1;
  for (char** entry = environment; *entry != nullptr; ++entry) {
    if (std::strncmp(*entry, kMarker, length) != 0 || (*entry)[length] != '=') {
      block->environment.push_back(*entry);
    }
  }
  SetEntry(block->environment, kMarker, "-1");
  const char* wrapper = std::getenv(kWrapper);
  if (wrapper != nullptr && *wrapper != '\0') block->wrapper = FindProgram(wrapper);
  PointAtEnvironment(*block);
  published.store(block, std::memory_order_release);
}

void NoteBoxDisplay(const char* name, int connection) {
  const ImageBlock* current = published.load(std::memory_order_acquire);
  struct stat identity;
  if (current == nullptr || fstat(connection, &identity) != 0) return;
  auto* block = new ImageBlock;
  block->executable = current->executable;
  block->wrapper = current->wrapper;
  block->environment = current->environment;
  SetEntry(block->environment, "DISPLAY", name);
  SetEntry(block->environment, kMarker, std::to_string(connection));
  block->connection = connection;
  block->connectionDevice = identity.st_dev;
  block->connectionInode = identity.st_ino;
  PointAtEnvironment(*block);
  block->superseded = current;
  published.store(block, std::memory_order_release);
}

void ExecErrorBox(const char* title, const char* text, int errorStream, const char* report) {
  const ImageBlock* block = published.load(std::memory_order_acquire);
  if (block == nullptr) return;
  if (errorStream < 0) {
    // Nothing of the library's may take the place of the error stream.
    int none = open("/dev/null", O_WRONLY);
    if (none < 0) {
      close(STDERR_FILENO);
    } else if (none != STDERR_FILENO) {
      dup2(none, STDERR_FILENO);
      close(none);
    }
  } else if (errorStream != STDERR_FILENO) {
    dup2(errorStream, STDERR_FILENO);
  }
  // The connection crosses the exec so that the box process can shut it down,
  // unless its number now holds something else.
  char* const* envp = block->envpWithoutConnection.data();
  struct stat identity;
  if (block->connection >= 0 && fstat(block->connection, &identity) == 0 &&
      identity.st_dev == block->connectionDevice && identity.st_ino == block->connectionInode) {
    fcntl(block->connection, F_SETFD, 0);
    envp = block->envp.data();
  }
  RestoreLaunchState();
  const char* words[6] = {};
  int count = 0;
  if (!block->wrapper.empty()) words[count++] = block->wrapper.c_str();
  words[count++] = block->executable.c_str();
  words[count++] = title;
  words[count++] = text;
  if (report != nullptr) words[count++] = report;
  char* const* argv = const_cast<char* const*>(words);
  if (block->wrapper.empty()) ExecRunningProgram(argv, envp);
  if (*words[0] != '\0') execve(words[0], argv, envp);
}

// The library's X connection may be shared with a child it forked: shutting
// the socket down ends the connection for both, so that the server destroys
// its windows and releases its grabs.
void RunErrorBoxIfAsked(int argc, char** argv) {
  const char* marker = std::getenv(kMarker);
  if (marker == nullptr || (argc != 3 && argc != 4)) return;
  int connection = std::atoi(marker);
  if (connection > STDERR_FILENO) shutdown(connection, SHUT_RDWR);
  // Named for the program rather than for the file the exec went through
  // ("exe" of /proc/self/exe, or the loader's name).
  prctl(PR_SET_NAME, "glimor");
  CloseInheritedDescriptors();
  FillClosedStreams();
  ResetSignals();
  DetachStandardInput();
  unsetenv(kMarker);
  Tcl_FindExecutable(argv[0]);
  Tcl_SetPanicProc(BoxFailed);
  if (argc == 4) {
    auto [text, copy] = CrashErrorBoxTexts(argv[2], argv[3]);
    ShowErrorBox(argv[1], text.c_str(), connection >= 0, copy.c_str());
  } else {
    ShowErrorBox(argv[1], argv[2], connection >= 0);
  }
  ExitImmediately(1);
}
