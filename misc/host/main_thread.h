// The process's main thread, as the library and glimor know it (the host's,
// not installed).
#pragma once

#include <pthread.h>

#include "misc/version.h"

VELOR_MISC_NAMESPACE_BEGIN
namespace internal {

// True on the process's main thread: the one whose thread id is the process
// id, which runs main, the shared interpreter, Tk, the message log and the
// report buffers. Any thread; the answer is cached per thread.
bool OnMainThread();

// Puts the main thread's handle in *thread and returns true when static
// initialisation ran on the main thread (in glimor and in tools); false,
// leaving *thread alone, in a module that another thread loaded (into
// tclsh, say). Any thread.
bool MainThreadHandle(pthread_t* thread);

}  // namespace internal
VELOR_MISC_NAMESPACE_END
