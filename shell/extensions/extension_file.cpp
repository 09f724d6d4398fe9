// Reading an extension's ELF file: the support library's version note, and
// whether the module's copy of the library is interposable.
#include "shell/extensions/extension_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "shell/extensions/extension_image.h"

bool ReadExtensionImage(const unsigned char* bytes, size_t size, const char* versionSymbol,
                        ExtensionFile* file) {
  ExtensionImage image;
  if (!ReadExtensionBytes(bytes, size, versionSymbol, &image)) return false;
  file->carriesLibrary = image.carriesLibrary;
  file->version = image.version;
  file->bindsToHost = image.bindsToHost;
  return true;
}

// The file is mapped rather than read: the check touches only the pages it
// reads.
bool ReadExtensionFile(const char* path, const char* versionSymbol, ExtensionFile* file) {
  int descriptor = open(path, O_RDONLY | O_CLOEXEC);
  if (descriptor < 0) return false;
  struct stat status;
  bool read = false;
  if (fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode) && status.st_size > 0) {
    size_t size = static_cast<size_t>(status.st_size);
    void* bytes = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, descriptor, 0);
    if (bytes != MAP_FAILED) {
      read =
          ReadExtensionImage(static_cast<const unsigned char*>(bytes), size, versionSymbol, file);
      munmap(bytes, size);
    }
  }
  close(descriptor);
  return read;
}
