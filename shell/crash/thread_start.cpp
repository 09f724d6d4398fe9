// glimor's pthread_create: every thread of the process gets an alternate
// signal stack, so that the crash handler catches its stack overflowing too.
#include <dlfcn.h>
#include <errno.h>
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <new>

namespace {

using CreateProc = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);

// The C library's pthread_create (or a sanitizer's), the next definition
// after glimor's.
CreateProc RealCreate() {
  static const CreateProc proc = reinterpret_cast<CreateProc>(dlsym(RTLD_NEXT, "pthread_create"));
  return proc;
}

// What a new thread runs: the routine it was created with, on its argument.
struct Start {
  void* (*routine)(void*);
  void* argument;
};

// The handler's stack: as large as the main thread's, and never less than
// four times what the system names as the minimum.
size_t AlternateStackSize() {
  long minimum = sysconf(_SC_SIGSTKSZ);
  size_t size = 64 * 1024;
  if (minimum > 0 && static_cast<size_t>(minimum) * 4 > size)
    size = static_cast<size_t>(minimum) * 4;
  return size;
}

// Frees the thread's alternate stack when it ends (however it ends: return,
// pthread_exit or cancellation), unless a handler still runs on it.
void FreeAlternateStack(void* memory) {
  stack_t current;
  if (sigaltstack(nullptr, &current) != 0 || (current.ss_flags & SS_ONSTACK) != 0) return;
  if (current.ss_sp == memory) {
    stack_t off = {};
    off.ss_flags = SS_DISABLE;
    sigaltstack(&off, nullptr);
  }
  munmap(memory, AlternateStackSize());
}

pthread_key_t StackKey() {
  static const pthread_key_t key = [] {
    pthread_key_t made;
    pthread_key_create(&made, FreeAlternateStack);
    return made;
  }();
  return key;
}

// Gives the thread its alternate stack (none when memory is short: the
// thread runs all the same), then runs its routine.
void* RunWithAlternateStack(void* data) {
  Start start = *static_cast<Start*>(data);
  delete static_cast<Start*>(data);
  size_t size = AlternateStackSize();
  void* memory =
      mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
  if (memory != MAP_FAILED) {
    stack_t stack = {};
    stack.ss_sp = memory;
    stack.ss_size = size;
    if (sigaltstack(&stack, nullptr) == 0 && pthread_setspecific(StackKey(), memory) == 0) {
      memory = nullptr;
    }
    if (memory != nullptr) munmap(memory, size);
  }
  return start.routine(start.argument);
}

}  // namespace

// Exported by glimor (thread_start.list), so that every library's calls
// bind to it: Tcl's and Tk's threads, an extension's own, std::thread's.
extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* attributes,
                              void* (*routine)(void*), void* argument) noexcept {
  CreateProc create = RealCreate();
  if (create == nullptr) return EAGAIN;
  StackKey();
  auto* start = new (std::nothrow) Start{routine, argument};
  if (start == nullptr) return create(thread, attributes, routine, argument);
  int status = create(thread, attributes, RunWithAlternateStack, start);
  if (status != 0) delete start;
  return status;
}
