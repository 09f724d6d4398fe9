// The few C library routines that the load check's audit module calls (or
// the compiler calls for it): the module runs before the C library exists
// and links none.
#include <cstddef>

#define HIDDEN extern "C" __attribute__((visibility("hidden")))

HIDDEN void* memcpy(void* to, const void* from, std::size_t size) {
  unsigned char* out = static_cast<unsigned char*>(to);
  const unsigned char* in = static_cast<const unsigned char*>(from);
  while (size-- != 0) *out++ = *in++;
  return to;
}

HIDDEN void* memset(void* to, int value, std::size_t size) {
  unsigned char* out = static_cast<unsigned char*>(to);
  while (size-- != 0) *out++ = static_cast<unsigned char>(value);
  return to;
}

HIDDEN int memcmp(const void* left, const void* right, std::size_t size) {
  const unsigned char* a = static_cast<const unsigned char*>(left);
  const unsigned char* b = static_cast<const unsigned char*>(right);
  for (; size != 0; --size, ++a, ++b) {
    if (*a != *b) return *a < *b ? -1 : 1;
  }
  return 0;
}

HIDDEN const void* memchr(const void* where, int value, std::size_t size) {
  const unsigned char* at = static_cast<const unsigned char*>(where);
  for (; size != 0; --size, ++at) {
    if (*at == static_cast<unsigned char>(value)) return at;
  }
  return nullptr;
}

HIDDEN int strcmp(const char* left, const char* right) {
  while (*left != '\0' && *left == *right) ++left, ++right;
  return static_cast<unsigned char>(*left) - static_cast<unsigned char>(*right);
}

HIDDEN std::size_t strlen(const char* text) {
  std::size_t length = 0;
  while (text[length] != '\0') ++length;
  return length;
}

HIDDEN char* strchr(const char* text, int value) {
  for (;; ++text) {
    if (*text == static_cast<char>(value)) return const_cast<char*>(text);
    if (*text == '\0') return nullptr;
  }
}

// A smashed stack ends the process where it is found.
HIDDEN void __stack_chk_fail() { __builtin_trap(); }
