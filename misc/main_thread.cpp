// The process's main thread: the one whose thread id is the process id.
#include "misc/host/main_thread.h"

#include <pthread.h>
#include <unistd.h>

VELOR_MISC_NAMESPACE_BEGIN
namespace internal {

namespace {

// Noted by static initialisation when it runs on the main thread.
bool mainThreadKnown = false;
pthread_t mainThread;
const bool mainThreadNoted = [] {
  if (OnMainThread()) {
    mainThread = pthread_self();
    mainThreadKnown = true;
  }
  return true;
}();

}  // namespace

// Asked once per thread: reports are frequent, and the answer never changes.
bool OnMainThread() {
  thread_local const bool main = gettid() == getpid();
  return main;
}

bool MainThreadHandle(pthread_t* thread) {
  if (!mainThreadKnown) return false;
  *thread = mainThread;
  return true;
}

}  // namespace internal
VELOR_MISC_NAMESPACE_END
