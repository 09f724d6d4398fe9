// ZelAlloc and ZelFree choose the runtime heap or the interpreter's
// allocator from the interpreter version record. The binary is linked with
// malloc and free wrapped, so that calls from the support library are seen.
#include <cstdlib>

#include <gtest/gtest.h>

#include "misc/misc.h"

extern "C" {
void* __real_malloc(size_t size);
void __real_free(void* block);
int mallocCalls = 0;
int freeCalls = 0;
void* __wrap_malloc(size_t size) {
  ++mallocCalls;
  return __real_malloc(size);
}
void __wrap_free(void* block) {
  ++freeCalls;
  __real_free(block);
}
}

TEST(ZelAlloc, AllocatorFollowsTheVersionRecord) {
  struct Case {
    InterpVersion version;
    bool runtimeHeap;
  } cases[] = {
      {{0, 0, 0, 0}, true},  {{7, 4, 2, 9}, true},  {{7, 5, 2, 0}, true},  {{7, 5, 1, 9}, true},
      {{7, 5, 2, 1}, false}, {{7, 6, 2, 0}, false}, {{8, 0, 2, 2}, false}, {{8, 6, 2, 13}, false},
  };
  for (const Case& c : cases) {
    zelInterpVersion = c.version;
    int mallocBefore = mallocCalls, freeBefore = freeCalls;
    void* block = ZelAlloc(100);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(mallocCalls - mallocBefore, c.runtimeHeap ? 1 : 0)
        << c.version.major << "." << c.version.minor;
    ZelFree(block);
    EXPECT_EQ(freeCalls - freeBefore, c.runtimeHeap ? 1 : 0)
        << c.version.major << "." << c.version.minor;
  }
  zelInterpVersion = InterpVersion{0, 0, 0, 0};
}
