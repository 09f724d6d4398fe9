// Makes the module reader's seed corpus from two modules built with the
// tree: the module as it is ("good"), its copy with a private library
// ("private"), its first 2500 bytes ("truncated"), and the module with
// every note section's size made larger than the file ("damaged").
//
//   extension_seeds <module> <private module> <directory>
#include <elf.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

namespace {

std::string Read(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool Write(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

// Sets the size of each note section of the 64-bit ELF file to 0xfffffff0;
// false if the file has no such section.
bool DamageNotes(std::string& bytes) {
  if (bytes.size() < sizeof(Elf64_Ehdr)) return false;
  Elf64_Ehdr header;
  std::memcpy(&header, bytes.data(), sizeof header);
  bool damaged = false;
  for (size_t i = 0; i < header.e_shnum; ++i) {
    size_t at = header.e_shoff + i * sizeof(Elf64_Shdr);
    if (at + sizeof(Elf64_Shdr) > bytes.size()) return false;
    Elf64_Shdr section;
    std::memcpy(&section, bytes.data() + at, sizeof section);
    if (section.sh_type != SHT_NOTE) continue;
    section.sh_size = 0xfffffff0;
    std::memcpy(&bytes[at], &section, sizeof section);
    damaged = true;
  }
  return damaged;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: extension_seeds <module> <private module> <directory>\n");
    return 2;
  }
  const std::string module = Read(argv[1]), privateModule = Read(argv[2]), dir = argv[3];
  std::string damaged = module;
  if (module.size() <= 2500 || privateModule.empty() || !DamageNotes(damaged)) {
    std::fprintf(stderr, "extension_seeds: %s is no module with notes\n", argv[1]);
    return 1;
  }
  bool written = Write(dir + "/good", module) && Write(dir + "/private", privateModule) &&
                 Write(dir + "/truncated", module.substr(0, 2500)) &&
                 Write(dir + "/damaged", damaged);
  if (!written) std::fprintf(stderr, "extension_seeds: cannot write in %s\n", dir.c_str());
  return written ? 0 : 1;
}
