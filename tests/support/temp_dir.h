// Temporary directories and files for tests.
#pragma once

#include <string>

// A fresh directory under the system's temporary directory, removed with
// everything in it when the object goes out of scope.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }

  // Returns path() joined with the relative name.
  std::string operator/(const std::string& name) const;

 private:
  std::string path_;
};

// Writes text to the file, making its parent directories first.
void WriteFile(const std::string& path, const std::string& text);

// Returns the file's bytes; empty when it cannot be read.
std::string ReadFile(const std::string& path);

// Writes velor0.0/velor.tcl with the script under the library directory.
void WriteLibrary(const std::string& libraryDir, const std::string& script);

// Copies the glimor binary to prefix/bin/glimor; returns the copy's path.
std::string InstallBinary(const std::string& prefix);
