// The process's mappings, read line by line from a maps file with system calls only.
#include "shell/crash/mapping_list.h"

#include <unistd.h>

#include <cstring>

namespace {

// Reads a hexadecimal number at text, advancing it past the digits.
uintptr_t ReadHex(const char*& text) {
  uintptr_t value = 0;
  for (;; ++text) {
    char c = *text;
    int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
    if (digit < 0) return value;
    value = value << 4 | static_cast<uintptr_t>(digit);
  }
}

// Moves text past the blanks and the field that follows them.
void SkipField(const char*& text) {
  while (*text == ' ') ++text;
  while (*text != '\0' && *text != ' ') ++text;
}

// Reads a line: "start-end perms offset device inode [path]".
bool ReadLine(const char* line, Mapping* mapping) {
  mapping->start = ReadHex(line);
  if (*line++ != '-') return false;
  mapping->end = ReadHex(line);
  while (*line == ' ') ++line;
  mapping->readable = *line == 'r';
  SkipField(line);
  while (*line == ' ') ++line;
  mapping->offset = ReadHex(line);
  SkipField(line);
  SkipField(line);
  while (*line == ' ') ++line;
  mapping->path = *line == '/' ? line : nullptr;
  return true;
}

}  // namespace

void ForEachMapping(int fd, bool (*visit)(const Mapping& mapping, void* context), void* context) {
  char buffer[4096];
  size_t kept = 0;
  bool skipping = false;  // the rest of a line too long for the buffer is to come
  for (;;) {
    ssize_t got = read(fd, buffer + kept, sizeof buffer - 1 - kept);
    if (got <= 0) return;
    size_t filled = kept + static_cast<size_t>(got);
    buffer[filled] = '\0';
    char* line = buffer;
    for (char* newline; (newline = std::strchr(line, '\n')) != nullptr; line = newline + 1) {
      *newline = '\0';
      Mapping mapping;
      if (!skipping && ReadLine(line, &mapping) && !visit(mapping, context)) return;
      skipping = false;
    }
    // An unfinished last line moves to the front; one that fills the whole
    // buffer is dropped, up to its end.
    kept = static_cast<size_t>(buffer + filled - line);
    if (kept == sizeof buffer - 1) {
      kept = 0;
      skipping = true;
    }
    std::memmove(buffer, line, kept);
  }
}
