// Reading an extension's ELF image without the C library: the support
// library's version note, whether the module's copy of the library is
// interposable, and the verdict on it.
#include "shell/extensions/extension_image.h"

#include <elf.h>

#include <cstring>

#include "misc/host/version_rule.h"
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

// Copies the version text of the first version note in the section (other
// notes may come before it) into version; leaves it empty when there is none
// or it does not fit.
void NoteVersion(const Image& image, const Elf64_Shdr& section, char (&version)[32]) {
  using velor::misc::kModuleNoteOwner;
  version[0] = '\0';
  Elf64_Off at = section.sh_offset, end = section.sh_offset + section.sh_size;
  if (end < at) return;
  Elf64_Nhdr note;
  while (at < end && image.Read(at, &note)) {
    Elf64_Off name = at + sizeof note;
    Elf64_Off desc = name + ((note.n_namesz + 3u) & ~3u);
    const char* owner = image.Text(name, note.n_namesz, 0);
    if (owner != nullptr && std::strcmp(owner, kModuleNoteOwner) == 0 &&
        note.n_type == velor::misc::kModuleNoteVersionType) {
      const char* text = image.Text(desc, note.n_descsz, 0);
      const void* stop = text != nullptr ? std::memchr(text, '\0', sizeof version) : nullptr;
      if (stop != nullptr) {
        std::memcpy(version, text, static_cast<const char*>(stop) - text + 1);
      }
      return;
    }
    Elf64_Off next = desc + ((note.n_descsz + 3u) & ~3u);
    if (next <= at) break;
    at = next;
  }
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

// Notes whether the module's dynamic relocations against its dynamic
// symbol table (section dynsym) name the shared variable and the version
// function.
void NamedRelocations(const Image& image, const Elf64_Ehdr& header, const Elf64_Shdr& symbols,
                      Elf64_Half dynsym, const char* versionSymbol, bool* variableBound,
                      bool* functionBound) {
  Elf64_Shdr strings;
  if (!image.Read(header.e_shoff + symbols.sh_link * sizeof(Elf64_Shdr), &strings)) return;
  for (Elf64_Half i = 0; i < header.e_shnum; ++i) {
    Elf64_Shdr section;
    image.Read(header.e_shoff + i * sizeof(Elf64_Shdr), &section);
    if (section.sh_type != SHT_RELA || section.sh_link != dynsym) continue;
    for (Elf64_Off at = section.sh_offset;
         at + sizeof(Elf64_Rela) <= section.sh_offset + section.sh_size; at += sizeof(Elf64_Rela)) {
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
      *variableBound = *variableBound || std::strcmp(name, kSharedVariable) == 0;
      *functionBound = *functionBound || std::strcmp(name, versionSymbol) == 0;
    }
  }
}

// Reads "major.minor.patch" of decimal numbers; false for any other text.
bool ParseVersion(const char* text, long parts[3]) {
  for (int i = 0; i < 3; ++i) {
    if (*text < '0' || *text > '9') return false;
    parts[i] = 0;
    while (*text >= '0' && *text <= '9') {
      if (parts[i] > 100000000) return false;
      parts[i] = parts[i] * 10 + (*text++ - '0');
    }
    if (*text != (i < 2 ? '.' : '\0')) return false;
    if (i < 2) ++text;
  }
  return true;
}

}  // namespace

// The module binds to the host when its dynamic relocations name both the
// shared variable and the version function: a copy hidden by
// --exclude-libs or a version script has no such symbols, and -Bsymbolic
// or -Bsymbolic-functions resolves the references inside the module at
// link time, leaving no relocation that names them. The relocations are
// read only for a module carrying the note, so that the system's libraries,
// which glimor also reads at start-up, cost a walk of their section table.
bool ReadExtensionBytes(const unsigned char* bytes, size_t size, const char* versionSymbol,
                        ExtensionImage* file) {
  Image image(bytes, size);
  Elf64_Ehdr header;
  if (!image.Read(0, &header) || std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 ||
      header.e_ident[EI_CLASS] != ELFCLASS64 || header.e_ident[EI_DATA] != ELFDATA2LSB ||
      header.e_machine != kMachine || header.e_shentsize != sizeof(Elf64_Shdr) ||
      header.e_shoff > size || (size - header.e_shoff) / sizeof(Elf64_Shdr) < header.e_shnum ||
      header.e_shstrndx >= header.e_shnum) {
    return false;
  }
  Elf64_Shdr names;
  image.Read(header.e_shoff + header.e_shstrndx * sizeof(Elf64_Shdr), &names);

  ExtensionImage facts;
  bool symbolic = false;
  Elf64_Half dynsym = 0;
  Elf64_Shdr symbols = {};
  for (Elf64_Half i = 0; i < header.e_shnum; ++i) {
    Elf64_Shdr section;
    image.Read(header.e_shoff + i * sizeof(Elf64_Shdr), &section);
    if (section.sh_type == SHT_NOTE) {
      const char* name = image.Text(names.sh_offset, names.sh_size, section.sh_name);
      if (name != nullptr && std::strcmp(name, VELOR_MISC_NOTE_SECTION) == 0) {
        NoteVersion(image, section, facts.version);
        facts.carriesLibrary = facts.version[0] != '\0';
      }
    }
    if (section.sh_type == SHT_DYNAMIC) symbolic = BindsSymbolically(image, section);
    if (section.sh_type == SHT_DYNSYM) {
      dynsym = i;
      symbols = section;
    }
  }

  bool variableBound = false, functionBound = false;
  if (facts.carriesLibrary && dynsym != 0 && symbols.sh_link < header.e_shnum) {
    NamedRelocations(image, header, symbols, dynsym, versionSymbol, &variableBound, &functionBound);
  }
  facts.bindsToHost = !symbolic && variableBound && functionBound;
  *file = facts;
  return true;
}

ModuleVerdict JudgeModule(const ExtensionImage& image, const char* host) {
  if (!image.carriesLibrary) return ModuleVerdict::kAccepted;
  if (!ExtensionVersionAccepted(image.version, host)) return ModuleVerdict::kOtherVersion;
  if (!image.bindsToHost) return ModuleVerdict::kPrivateCopy;
  return ModuleVerdict::kAccepted;
}

bool ExtensionVersionAccepted(const char* extension, const char* host) {
  long theirs[3], mine[3];
  if (!ParseVersion(extension, theirs) || !ParseVersion(host, mine)) return false;
  const int equal = velor::misc::internal::EqualVersionParts(static_cast<int>(mine[0]));
  for (int i = 0; i < equal; ++i) {
    if (theirs[i] != mine[i]) return false;
  }
  return equal == 3 || theirs[equal] <= mine[equal];
}
