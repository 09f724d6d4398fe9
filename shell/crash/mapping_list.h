// Reading the process's mappings from /proc/self/maps in a signal handler.
#pragma once

#include <cstdint>

// One line of the list: the mapping's range, its file offset, whether it is
// readable, and the file's path (null for a mapping of no file, such as the
// heap, the stack or an anonymous one).
struct Mapping {
  uintptr_t start = 0, end = 0, offset = 0;
  bool readable = false;
  const char* path = nullptr;
};

// Reads the list from fd (open on a maps file, read from where it stands)
// with plain reads through a buffer on the stack, and calls visit with each
// mapping, in the list's order, until visit returns false or the list ends;
// a line longer than the buffer is skipped. The mapping and its path are
// valid during the call only. Allocates nothing and takes no lock (the
// loader's own lookup may take one that a crashed thread holds), so a
// signal handler may call it; the caller keeps and closes fd.
void ForEachMapping(int fd, bool (*visit)(const Mapping& mapping, void* context), void* context);
