// Temporary directories that clean up after themselves.
#include "tests/support/temp_dir.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

TempDir::TempDir() {
  std::string pattern = (fs::temp_directory_path() / "glimor-test-XXXXXX").string();
  // mkdtemp replaces the six X's in place, so pattern must be a writable string and holds the real
  // name only afterwards.
  if (mkdtemp(pattern.data()) == nullptr) std::abort();
  path_ = pattern;
}

TempDir::~TempDir() {
  // With an error code remove_all reports failure instead of throwing, since an exception leaving
  // a destructor would end the test program.
  std::error_code ignored;
  fs::remove_all(path_, ignored);
}

std::string TempDir::operator/(const std::string& name) const {
  // An absolute name replaces the directory: "/etc" gives "/etc", not a path inside it.
  return (fs::path(path_) / name).string();
}

void WriteFile(const std::string& path, const std::string& text) {
  fs::create_directories(fs::path(path).parent_path());
  // The temporary stream closes at the end of this statement, so a caller can read the file back
  // at once.
  std::ofstream(path, std::ios::binary) << text;
}

std::string ReadFile(const std::string& path) {
  std::string bytes;
  if (std::FILE* file = std::fopen(path.c_str(), "rb")) {
    char block[4096];
    size_t count;
    while ((count = std::fread(block, 1, sizeof block, file)) > 0) bytes.append(block, count);
    std::fclose(file);
  }
  return bytes;
}

void WriteLibrary(const std::string& libraryDir, const std::string& script) {
  WriteFile((fs::path(libraryDir) / "velor0.0" / "velor.tcl").string(), script);
}

std::string InstallBinary(const std::string& prefix) {
  fs::path target = fs::path(prefix) / "bin" / "glimor";
  fs::create_directories(target.parent_path());
  // Without overwrite_existing, a second install into the same prefix would throw.
  fs::copy_file(GLIMOR_BINARY, target, fs::copy_options::overwrite_existing);
  // The load check's audit module, which glimor names relative to bin/.
  fs::path audit = fs::path(prefix) / "lib/glimor/libglimor-load-check.so";
  fs::create_directories(audit.parent_path());
  fs::copy_file(fs::path(GLIMOR_BINARY).parent_path() / "../lib/glimor/libglimor-load-check.so",
                audit, fs::copy_options::overwrite_existing);
  return target.string();
}
