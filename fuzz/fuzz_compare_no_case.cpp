// Fuzz target: the vector CompareNoCase agrees with the plain byte loop.
// The library's block readers are built without AddressSanitizer, since
// their blocks read past the terminator (never past its page); the texts are
// placed at every distance from a page end to exercise the page-crossing
// steps.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "misc/compare_no_case.h"
#include "tests/oracles/reference_loops.h"

using velor::misc::CompareNoCase;

namespace {

char* PageEnd() {
  static char* end = [] {
    long page = sysconf(_SC_PAGESIZE);
    char* memory = static_cast<char*>(
        mmap(nullptr, 4 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    mprotect(memory + 2 * page, page, PROT_NONE);
    return memory + 2 * page;
  }();
  return end;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2 || size > 4000) return 0;
  size_t split = data[0] % size;
  size_t lengthA = split, lengthB = size - 1 - split;
  // a ends right before the unmapped page; b is shifted by data[1].
  char* a = PageEnd() - lengthA - 1;
  char* b = PageEnd() - 4096 + (data[1] % 64);
  std::memcpy(a, data + 1, lengthA);
  a[lengthA] = '\0';
  std::memcpy(b, data + 1 + lengthA, lengthB);
  b[lengthB] = '\0';
  int fast = CompareNoCase(a, b), plain = CompareNoCasePlain(a, b);
  if (fast != plain) std::abort();
  if (CompareNoCase(b, a) != CompareNoCasePlain(b, a)) std::abort();
  return 0;
}
