// The saved error stream: a duplicate of descriptor 2, the file it is, and the start-up encoding.
#include "shell/box/error_stream.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <initializer_list>

#include <tcl.h>

namespace {

// Set once, before any other thread or handler can read them.
bool saved = false;
int savedFd = STDERR_FILENO;
bool identified = false;  // glimor started with a standard error
dev_t savedDevice = 0;
ino_t savedInode = 0;
// Descriptor 2's file once it leads to the stream through a helper.
bool routed = false;
dev_t routeDevice = 0;
ino_t routeInode = 0;
Tcl_Encoding savedEncoding = nullptr;

// Cleared by the interpreter's exit handlers: Tcl_Finalize frees every
// encoding after them, however many references are held.
std::atomic<bool> encodingUsable{true};

// Set once a write ran out of patience: the stream is not being read.
std::atomic<bool> stalled{false};

constexpr long long kPatienceMilliseconds = 1000;

void ForgetEncoding(ClientData) { encodingUsable.store(false); }

long long NowMilliseconds() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

bool HoldsFile(int fd, dev_t device, ino_t inode) {
  struct stat identity;
  return fstat(fd, &identity) == 0 && identity.st_dev == device && identity.st_ino == inode;
}

bool HoldsStream(int fd) { return HoldsFile(fd, savedDevice, savedInode); }

// One write of at most PIPE_BUF bytes, which a pipe that polls writable
// takes without blocking; a socket is written without waiting at all.
ssize_t WriteSome(int fd, const char* data, size_t length) {
  if (length > PIPE_BUF) length = PIPE_BUF;
  ssize_t written = send(fd, data, length, MSG_DONTWAIT | MSG_NOSIGNAL);
  if (written >= 0 || errno != ENOTSOCK) return written;
  return write(fd, data, length);
}

// Writes until the bytes are out, an error, or the deadline.
void WriteUntil(int fd, const char* data, size_t length, long long deadline) {
  while (length > 0) {
    long long left = stalled.load() ? 0 : deadline - NowMilliseconds();
    pollfd ready = {fd, POLLOUT, 0};
    int polled = poll(&ready, 1, left > 0 ? static_cast<int>(left) : 0);
    if (polled < 0 && errno == EINTR) continue;
    if (polled <= 0) {
      if (polled == 0) stalled.store(true);
      return;
    }
    ssize_t written = WriteSome(fd, data, length);
    if (written > 0) {
      data += written;
      length -= static_cast<size_t>(written);
    } else if (written == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
      return;
    }
  }
}

// Holds SIGPIPE and SIGXFSZ off the calling thread while it writes, and
// takes back those the writing raised (not those pending before).
class QuietSignals {
 public:
  QuietSignals() {
    sigset_t quiet;
    sigemptyset(&quiet);
    for (int signal : kSignals) sigaddset(&quiet, signal);
    pthread_sigmask(SIG_BLOCK, &quiet, &previous_);
    sigpending(&pendingBefore_);
  }
  ~QuietSignals() {
    const timespec now = {0, 0};
    for (int signal : kSignals) {
      if (sigismember(&pendingBefore_, signal) || sigismember(&previous_, signal)) continue;
      sigset_t one;
      sigemptyset(&one);
      sigaddset(&one, signal);
      sigtimedwait(&one, nullptr, &now);
    }
    pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
  }
  QuietSignals(const QuietSignals&) = delete;
  QuietSignals& operator=(const QuietSignals&) = delete;

 private:
  static constexpr int kSignals[] = {SIGPIPE, SIGXFSZ};
  sigset_t previous_, pendingBefore_;
};

}  // namespace

void SaveErrorStream() {
  struct stat identity;
  identified = fstat(STDERR_FILENO, &identity) == 0;
  if (identified) {
    savedDevice = identity.st_dev;
    savedInode = identity.st_ino;
    int copy = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
    if (copy >= 0) savedFd = copy;
  }
  savedEncoding = Tcl_GetEncoding(nullptr, nullptr);
  Tcl_CreateExitHandler(ForgetEncoding, nullptr);
  saved = true;
}

void NoteErrorStreamRoute() {
  struct stat identity;
  if (!identified || fstat(STDERR_FILENO, &identity) != 0) return;
  routeDevice = identity.st_dev;
  routeInode = identity.st_ino;
  routed = true;
}

int ErrorStreamFd() {
  if (!saved) return STDERR_FILENO;
  if (!identified) return -1;
  if (HoldsStream(savedFd)) return savedFd;
  if (savedFd != STDERR_FILENO && HoldsStream(STDERR_FILENO)) return STDERR_FILENO;
  if (routed && HoldsFile(STDERR_FILENO, routeDevice, routeInode)) return STDERR_FILENO;
  return -1;
}

// A stream the library set non-blocking shares that flag with the duplicate:
// a full pipe answers EAGAIN, and poll waits until the reader makes room.
void WriteErrorBytes(const char* data, size_t length) {
  int fd = ErrorStreamFd();
  if (fd < 0) return;
  QuietSignals quiet;
  WriteUntil(fd, data, length, NowMilliseconds() + kPatienceMilliseconds);
}

// The interpreter's internal form differs from UTF-8 for NUL and for
// characters beyond the Basic Multilingual Plane, so the text is converted
// as the interpreter's own channels would, piece by piece through a buffer
// on the stack.
void WriteErrorText(const char* text) {
  int fd = ErrorStreamFd();
  if (fd < 0) return;
  QuietSignals quiet;
  const long long deadline = NowMilliseconds() + kPatienceMilliseconds;
  int left = static_cast<int>(std::strlen(text));
  if (!encodingUsable.load()) {
    WriteUntil(fd, text, static_cast<size_t>(left), deadline);
    left = 0;
  }
  char converted[4096];
  Tcl_EncodingState state = nullptr;
  int flags = TCL_ENCODING_START | TCL_ENCODING_END;
  while (left > 0) {
    int read = 0, wrote = 0;
    int status = Tcl_UtfToExternal(nullptr, savedEncoding, text, left, flags, &state, converted,
                                   sizeof converted, &read, &wrote, nullptr);
    WriteUntil(fd, converted, static_cast<size_t>(wrote), deadline);
    if (status != TCL_CONVERT_NOSPACE || read <= 0) break;
    text += read;
    left -= read;
    flags &= ~TCL_ENCODING_START;
  }
  WriteUntil(fd, "\n", 1, deadline);
}
