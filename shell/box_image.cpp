// Replacing a failed process with glimor in box mode, and the box mode itself.
#include "shell/box_image.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <tcl.h>

#include "shell/crash_symbols.h"
#include "shell/error_stream.h"
#include "shell/panic_box.h"
#include "shell/startup.h"

namespace {

// Marks the box image's environment; its value is the failed image's X
// connection descriptor, -1 when it had none.
constexpr char kMarker[] = "GLIMOR_BOX_IMAGE";
constexpr char kWrapper[] = "GLIMOR_BOX_WRAPPER";

struct Image {
  bool ready = false;
  std::string executable, wrapper;
  int connection = -1;
  std::vector<std::string> environment;  // "NAME=value" entries
  std::vector<char*> envp;               // into environment, null-ended
} image;

// Sets the entry of the name in the saved environment, adding it when absent.
void SetEntry(const std::string& name, const std::string& value) {
  std::string entry = name + "=" + value;
  for (std::string& existing : image.environment) {
    if (existing.compare(0, name.size() + 1, name + "=") == 0) {
      existing = entry;
      return;
    }
  }
  image.environment.push_back(entry);
}

void UpdatePointers() {
  image.envp.clear();
  for (std::string& entry : image.environment) image.envp.push_back(&entry[0]);
  image.envp.push_back(nullptr);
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

// The box image's panic procedure: the box itself failed.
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

// Handlers are reset by the exec, but ignored signals, the mask and the
// interval timers survive it.
void ResetSignals() {
  struct sigaction standard = {};
  standard.sa_handler = SIG_DFL;
  for (int signal = 1; signal < NSIG; ++signal) sigaction(signal, &standard, nullptr);
  // A closed error stream fails the write instead of killing the box.
  struct sigaction ignore = {};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &ignore, nullptr);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  itimerval off = {};
  for (int timer : {ITIMER_REAL, ITIMER_VIRTUAL, ITIMER_PROF}) setitimer(timer, &off, nullptr);
}

}  // namespace

void PrepareBoxImage(char** environment) {
  const char* executable = Tcl_GetNameOfExecutable();
  image.executable = executable != nullptr ? executable : "";
  const size_t length = sizeof kMarker - 1;
  for (char** entry = environment; *entry != nullptr; ++entry) {
    if (std::strncmp(*entry, kMarker, length) != 0 || (*entry)[length] != '=') {
      image.environment.push_back(*entry);
    }
  }
  SetEntry(kMarker, "-1");
  const char* wrapper = std::getenv(kWrapper);
  if (wrapper != nullptr && *wrapper != '\0') image.wrapper = FindProgram(wrapper);
  UpdatePointers();
  image.ready = true;
}

void NoteBoxDisplay(const char* name, int connection) {
  if (!image.ready) return;
  SetEntry("DISPLAY", name);
  SetEntry(kMarker, std::to_string(connection));
  image.connection = connection;
  UpdatePointers();
}

void ExecBoxImage(const char* title, const char* text, const char* report) {
  if (!image.ready) return;
  int stream = ErrorStreamFd();
  if (stream != STDERR_FILENO) dup2(stream, STDERR_FILENO);
  // The connection crosses the exec so that the box image can shut it down.
  if (image.connection >= 0) fcntl(image.connection, F_SETFD, 0);
  const char* words[6] = {};
  int count = 0;
  if (!image.wrapper.empty()) words[count++] = image.wrapper.c_str();
  words[count++] = image.executable.c_str();
  words[count++] = title;
  words[count++] = text;
  if (report != nullptr) words[count++] = report;
  char* const* argv = const_cast<char* const*>(words);
  if (image.wrapper.empty()) execve("/proc/self/exe", argv, image.envp.data());
  if (*words[0] != '\0') execve(words[0], argv, image.envp.data());
}

// The library's X connection may be shared with a child it forked: shutting
// the socket down ends the connection for both, so that the server destroys
// its windows and releases its grabs.
void RunBoxImageIfAsked(int argc, char** argv) {
  const char* marker = std::getenv(kMarker);
  if (marker == nullptr || (argc != 3 && argc != 4)) return;
  int connection = std::atoi(marker);
  if (connection > STDERR_FILENO) shutdown(connection, SHUT_RDWR);
  CloseInheritedDescriptors();
  ResetSignals();
  DetachStandardInput();
  unsetenv(kMarker);
  Tcl_FindExecutable(argv[0]);
  Tcl_SetPanicProc(BoxFailed);
  if (argc == 4) {
    auto [text, copy] = CrashBoxTexts(argv[2], argv[3]);
    ShowPanicBox(argv[1], text.c_str(), copy.c_str());
  } else {
    ShowPanicBox(argv[1], argv[2]);
  }
  ExitImmediately(1);
}
