// Fuzz target: WithoutApplication on any registry text (another client may
// have written anything into the property). The input is a name, a NUL and
// the registry; the result is checked against a plain second reading of it.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "shell/box/send_registry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string input(reinterpret_cast<const char*>(data), size);
  size_t end = input.find('\0');
  if (end == std::string::npos) return 0;
  const std::string name = input.substr(0, end), registry = input.substr(end + 1);

  // The entries with a blank, each split at its first blank.
  std::vector<std::string> entries;
  for (size_t start = 0; start <= registry.size();) {
    size_t stop = registry.find('\0', start);
    if (stop == std::string::npos) stop = registry.size();
    std::string entry = registry.substr(start, stop - start);
    if (entry.find(' ') != std::string::npos) entries.push_back(entry);
    start = stop + 1;
  }
  std::string window;
  for (const std::string& entry : entries) {
    size_t blank = entry.find(' ');
    if (entry.compare(blank + 1, std::string::npos, name) == 0) window = entry.substr(0, blank);
  }
  std::string expected;
  for (const std::string& entry : entries) {
    if (entry.substr(0, entry.find(' ')) != window) expected += entry + '\0';
  }

  std::string kept = "untouched";
  bool removed = WithoutApplication(registry, name, &kept);
  if (removed != !window.empty()) std::abort();
  if (removed ? kept != expected : kept != "untouched") std::abort();
  return 0;
}
