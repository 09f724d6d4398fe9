// The helper process between descriptor 2 and the saved error stream, and its shared tail.
#include "shell/crash/error_capture.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <new>

#include "shell/box/error_stream.h"

namespace {

constexpr int64_t kSecond = 1000000000;

// Written by the helper alone; glimor reads it. Positions count every byte
// ever captured, so the ring's start is total modulo its size.
struct Shared {
  std::atomic<uint32_t> busy{0};  // between taking bytes from the pipe and keeping them
  std::atomic<uint64_t> total{0};
  std::atomic<uint64_t> burstStart{0};  // where the writes after the last pause began
  std::atomic<int64_t> lastWrite{0};    // monotonic nanoseconds
  char ring[kCapturedErrorBytes];
};

static_assert(std::atomic<uint64_t>::is_always_lock_free, "shared between processes");

Shared* shared = nullptr;
// glimor's own copy of the pipe's write end, beyond the library's reach
// unless it closes descriptors it does not own: the count of bytes waiting
// in the pipe is asked through it.
int pipeEnd = -1;

int64_t Now() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec * kSecond + now.tv_nsec;
}

void Keep(const char* data, size_t length) {
  uint64_t total = shared->total.load(std::memory_order_relaxed);
  int64_t now = Now();
  if (now - shared->lastWrite.load(std::memory_order_relaxed) > kSecond) {
    shared->burstStart.store(total, std::memory_order_relaxed);
  }
  for (size_t i = 0; i < length; ++i) shared->ring[(total + i) % kCapturedErrorBytes] = data[i];
  shared->lastWrite.store(now, std::memory_order_relaxed);
  shared->total.store(total + length, std::memory_order_release);
}

// Like any standard error, the stream blocks the writer while it is full:
// a non-blocking one is waited for.
void Forward(int to, const char* data, size_t length) {
  while (length > 0) {
    ssize_t written = write(to, data, length);
    if (written > 0) {
      data += written;
      length -= static_cast<size_t>(written);
    } else if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd ready = {to, POLLOUT, 0};
      poll(&ready, 1, -1);
    } else if (written == 0 || errno != EINTR) {
      return;  // a stream that is gone costs the copy, never the capture
    }
  }
}

void CloseAllBut(int low, int high) {
  struct Range {
    unsigned first, last;
  };
  const Range ranges[] = {{3, static_cast<unsigned>(low) - 1},
                          {static_cast<unsigned>(low) + 1, static_cast<unsigned>(high) - 1},
                          {static_cast<unsigned>(high) + 1, ~0U}};
  for (const Range& range : ranges) {
    if (range.first > range.last) continue;
    if (close_range(range.first, range.last, 0) == 0) continue;
    long limit = sysconf(_SC_OPEN_MAX);
    for (long fd = range.first; fd < limit && fd <= static_cast<long>(range.last); ++fd) {
      close(static_cast<int>(fd));
    }
  }
}

// The helper holds nothing of glimor's but the pipe and the stream: a reader
// of glimor's standard output sees its end when glimor's writers end. It
// runs in a session of its own, so that whoever waits for glimor's process
// group to be gone, or signals it, deals with glimor alone, and the
// terminal's job control never stops it; a closed stream ends glimor, not
// the helper, which goes on until the pipe's last writer is gone.
[[noreturn]] void RunHelper(int from, int to) {
  setsid();
  prctl(PR_SET_NAME, "glimor-stderr", 0, 0, 0);
  struct sigaction ignore = {};
  ignore.sa_handler = SIG_IGN;
  for (int signal : {SIGPIPE, SIGINT, SIGQUIT, SIGHUP}) sigaction(signal, &ignore, nullptr);
  dup2(STDIN_FILENO, STDOUT_FILENO);
  dup2(to, STDERR_FILENO);
  CloseAllBut(from < to ? from : to, from < to ? to : from);
  char buffer[4096];
  for (;;) {
    pollfd ready = {from, POLLIN, 0};
    if (poll(&ready, 1, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    // Marked busy before the bytes leave the pipe, so that a waiter never
    // sees an empty pipe and an idle helper while they are on their way.
    shared->busy.store(1);
    ssize_t got = read(from, buffer, sizeof buffer);
    if (got == 0 || (got < 0 && errno != EINTR && errno != EAGAIN)) break;
    if (got > 0) {
      Forward(to, buffer, static_cast<size_t>(got));
      Keep(buffer, static_cast<size_t>(got));
    }
    shared->busy.store(0);
  }
  _exit(0);
}

// What glimor wrote to descriptor 2 reaches the stream before glimor ends
// through exit, for whoever looks at it right after glimor's end.
void WaitAtExit() { WaitForCapturedError(1000); }

}  // namespace

void CaptureStandardError() {
  if (fcntl(STDERR_FILENO, F_GETFD) < 0) return;  // no standard error to pass on
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) return;
  void* memory =
      ends[0] > STDERR_FILENO && ends[1] > STDERR_FILENO
          ? mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0)
          : MAP_FAILED;
  // The helper is forked from a child that ends at once, so that it is
  // never glimor's child: no zombie of it stays while the box shows, and no
  // wait of the library's reaps it.
  bool started = false;
  if (memory != MAP_FAILED) {
    // The ring is left as the kernel gave it (zeros): only what is written
    // there takes memory.
    shared = new (memory) Shared;
    pid_t starter = fork();
    if (starter == 0) {
      if (fork() == 0) RunHelper(ends[0], ErrorStreamFd());
      _exit(0);
    }
    int status = 0;
    started = starter > 0 && waitpid(starter, &status, 0) == starter && WIFEXITED(status);
  }
  close(ends[0]);
  // dup2 leaves the new descriptor 2 inheritable, as a standard error is.
  if (!started || dup2(ends[1], STDERR_FILENO) < 0) {
    close(ends[1]);
    if (memory != MAP_FAILED) munmap(memory, sizeof(Shared));
    shared = nullptr;
    return;
  }
  pipeEnd = ends[1];
  NoteErrorStreamRoute();
  std::atexit(WaitAtExit);
}

bool WaitForCapturedError(int milliseconds) {
  if (shared == nullptr) return false;
  for (int waited = 0;; ++waited) {
    // The pipe's count first: bytes that left it were marked busy before.
    int pending = 0;
    if (ioctl(pipeEnd, FIONREAD, &pending) != 0) return false;
    if (pending == 0 && shared->busy.load() == 0) return true;
    if (waited >= milliseconds) return false;
    timespec pause = {0, 1000000};
    nanosleep(&pause, nullptr);
  }
}

size_t CapturedError(char* out, size_t size, bool recentOnly) {
  if (shared == nullptr) return 0;
  uint64_t total = shared->total.load(std::memory_order_acquire);
  uint64_t from = total > kCapturedErrorBytes ? total - kCapturedErrorBytes : 0;
  if (recentOnly) {
    if (Now() - shared->lastWrite.load(std::memory_order_relaxed) > kSecond) return 0;
    uint64_t burst = shared->burstStart.load(std::memory_order_relaxed);
    if (burst > from) from = burst;
  }
  if (total - from > size) from = total - size;
  size_t count = static_cast<size_t>(total - from);
  for (size_t i = 0; i < count; ++i) out[i] = shared->ring[(from + i) % kCapturedErrorBytes];
  return count;
}
