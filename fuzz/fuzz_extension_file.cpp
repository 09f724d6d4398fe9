// Fuzz target: glimor's reader of a module's file, given any bytes, reads
// nothing outside them (the sanitizers check every access) and reports a
// note only as the text it holds.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "misc/version.h"
#include "shell/extensions/extension_file.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ExtensionFile file;
  file.version = "untouched";
  // The mangled name of velor::misc::LibraryVersion() in this version's namespace.
  static const std::string symbol = std::string("_ZN5velor4misc") +
                                    std::to_string(std::strlen(VELOR_MISC_ABI_NAME)) +
                                    VELOR_MISC_ABI_NAME + "14LibraryVersionEv";
  if (!ReadExtensionImage(data, size, symbol.c_str(), &file)) {
    Check(file.version == "untouched" && !file.carriesLibrary && !file.bindsToHost);
    return 0;
  }
  Check(file.carriesLibrary == !file.version.empty());
  Check(file.version.size() < size);
  Check(std::memchr(file.version.data(), '\0', file.version.size()) == nullptr);
  if (file.carriesLibrary) {
    // The version text lies in the bytes, followed by its terminator.
    const uint8_t* end = data + size - file.version.size();
    bool found = false;
    for (const uint8_t* at = data; at < end && !found; ++at) {
      found = std::memcmp(at, file.version.data(), file.version.size()) == 0 &&
              at[file.version.size()] == '\0';
    }
    Check(found);
  }
  return 0;
}
