// Reading an extension's ELF file: the support library's version note, and
// whether the module's copy of the library is interposable.
#include "shell/extensions/extension_file.h"

#include <elf.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "misc/module_note.h"

namespace {

constexpr char kSharedVariable[] = "zelInterp";

#if defined(__x86_64__)
constexpr Elf64_Half kMachine = EM_X86_64;
#elif defined(__aarch64__)
constexpr Elf64_Half kMachine = EM_AARCH64;
#else
#error "no ELF machine known for this processor"
#endif

// The file's bytes, read with bounds checks: a short or damaged file gives
// false, never a read outside the buffer.
class Image {
 public:
  Image(const unsigned char* bytes, size_t size) : bytes_(bytes), size_(size) {}

  template <typename T>
  bool Read(Elf64_Off offset, T* out) const {
    if (offset > size_ || size_ - offset < sizeof(T)) return false;
    std::memcpy(out, bytes_ + offset, sizeof(T));
    return true;
  }

  // The NUL-terminated text at offset inside [start, start + size), or null.
  const char* Text(Elf64_Off start, Elf64_Xword size, Elf64_Word offset) const {
    if (start > size_ || size > size_ - start || offset >= size) return nullptr;
    const char* first = reinterpret_cast<const char*>(bytes_) + start + offset;
    if (std::memchr(first, '\0', size - offset) == nullptr) return nullptr;
    return first;
  }

 private:
  const unsigned char* bytes_;
  size_t size_;
};

// The version text of the first version note in the section (other notes
// may come before it), or "".
std::string NoteVersion(const Image& image, const Elf64_Shdr& section) {
  using velor::misc::kModuleNoteOwner;
  Elf64_Off at = section.sh_offset, end = section.sh_offset + section.sh_size;
  if (end < at) return "";
  Elf64_Nhdr note;
  while (at < end && image.Read(at, &note)) {
    Elf64_Off name = at + sizeof note;
    Elf64_Off desc = name + ((note.n_namesz + 3u) & ~3u);
    const char* owner = image.Text(name, note.n_namesz, 0);
    if (owner != nullptr && std::strcmp(owner, kModuleNoteOwner) == 0 &&
        note.n_type == velor::misc::kModuleNoteVersionType) {
      const char* version = image.Text(desc, note.n_descsz, 0);
      return version != nullptr ? version : "";
    }
    Elf64_Off next = desc + ((note.n_descsz + 3u) & ~3u);
    if (next <= at) break;
    at = next;
  }
  return "";
}

// True when the dynamic section asks the loader to bind the module's own
// definitions first (-Bsymbolic).
bool BindsSymbolically(const Image& image, const Elf64_Shdr& section) {
  for (Elf64_Off at = section.sh_offset;
       at + sizeof(Elf64_Dyn) <= section.sh_offset + section.sh_size; at += sizeof(Elf64_Dyn)) {
    Elf64_Dyn entry;
    if (!image.Read(at, &entry) || entry.d_tag == DT_NULL) break;
    if (entry.d_tag == DT_SYMBOLIC) return true;
    if (entry.d_tag == DT_FLAGS && (entry.d_un.d_val & DF_SYMBOLIC) != 0) return true;
  }
  return false;
}

}  // namespace

// The module binds to the host when its dynamic relocations name both the
// shared variable and the version function: a copy hidden by
// --exclude-libs or a version script has no such symbols, and -Bsymbolic
// or -Bsymbolic-functions resolves the references inside the module at
// link time, leaving no relocation that names them.
bool ReadExtensionImage(const unsigned char* bytes, size_t size, const char* versionSymbol,
                        ExtensionFile* file) {
  Image image(bytes, size);
  Elf64_Ehdr header;
  if (!image.Read(0, &header) || std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 ||
      header.e_ident[EI_CLASS] != ELFCLASS64 || header.e_ident[EI_DATA] != ELFDATA2LSB ||
      header.e_machine != kMachine || header.e_shentsize != sizeof(Elf64_Shdr)) {
    return false;
  }
  std::vector<Elf64_Shdr> sections(header.e_shnum);
  for (size_t i = 0; i < sections.size(); ++i) {
    if (!image.Read(header.e_shoff + i * sizeof(Elf64_Shdr), &sections[i])) return false;
  }
  if (header.e_shstrndx >= sections.size()) return false;
  const Elf64_Shdr& names = sections[header.e_shstrndx];

  ExtensionFile facts;
  bool symbolic = false;
  size_t dynsym = 0;
  for (size_t i = 0; i < sections.size(); ++i) {
    const char* name = image.Text(names.sh_offset, names.sh_size, sections[i].sh_name);
    if (name != nullptr && std::strcmp(name, VELOR_MISC_NOTE_SECTION) == 0) {
      facts.version = NoteVersion(image, sections[i]);
      facts.carriesLibrary = !facts.version.empty();
    }
    if (sections[i].sh_type == SHT_DYNAMIC) symbolic = BindsSymbolically(image, sections[i]);
    if (sections[i].sh_type == SHT_DYNSYM) dynsym = i;
  }

  bool variableBound = false, functionBound = false;
  if (dynsym != 0 && sections[dynsym].sh_link < sections.size()) {
    const Elf64_Shdr& symbols = sections[dynsym];
    const Elf64_Shdr& strings = sections[symbols.sh_link];
    for (const Elf64_Shdr& section : sections) {
      if (section.sh_type != SHT_RELA || section.sh_link != dynsym) continue;
      for (Elf64_Off at = section.sh_offset;
           at + sizeof(Elf64_Rela) <= section.sh_offset + section.sh_size;
           at += sizeof(Elf64_Rela)) {
        Elf64_Rela relocation;
        Elf64_Sym symbol;
        if (!image.Read(at, &relocation)) break;
        Elf64_Xword index = ELF64_R_SYM(relocation.r_info);
        if (index == 0 || index >= symbols.sh_size / sizeof(Elf64_Sym) ||
            !image.Read(symbols.sh_offset + index * sizeof(Elf64_Sym), &symbol)) {
          continue;
        }
        const char* name = image.Text(strings.sh_offset, strings.sh_size, symbol.st_name);
        if (name == nullptr) continue;
        variableBound = variableBound || std::strcmp(name, kSharedVariable) == 0;
        functionBound = functionBound || std::strcmp(name, versionSymbol) == 0;
      }
    }
  }
  facts.bindsToHost = !symbolic && variableBound && functionBound;
  *file = facts;
  return true;
}

// The file is mapped rather than read: glimor checks every module that
// enters the process, and the check touches only the pages it reads.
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
