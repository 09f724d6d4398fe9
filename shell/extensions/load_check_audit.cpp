// The load check: the audit module that glimor names (DT_AUDIT), through
// which the dynamic loader shows it every file it is about to open, and
// which refuses the modules JudgeModule refuses (extension_guard.h says why
// the check is one). It links nothing, not even the C library, and makes
// its system calls itself.
#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <sys/mman.h>
#include <sys/syscall.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "misc/version.h"
#include "shell/extensions/extension_image.h"
#include "shell/extensions/load_refusal.h"

namespace {

long SystemCall(long number, long a = 0, long b = 0, long c = 0, long d = 0, long e = 0,
                long f = 0) {
#if defined(__x86_64__)
  long result;
  register long r10 __asm__("r10") = d;
  register long r8 __asm__("r8") = e;
  register long r9 __asm__("r9") = f;
  __asm__ volatile("syscall"
                   : "=a"(result)
                   : "a"(number), "D"(a), "S"(b), "d"(c), "r"(r10), "r"(r8), "r"(r9)
                   : "rcx", "r11", "memory");
  return result;
#elif defined(__aarch64__)
  register long x8 __asm__("x8") = number;
  register long x0 __asm__("x0") = a;
  register long x1 __asm__("x1") = b;
  register long x2 __asm__("x2") = c;
  register long x3 __asm__("x3") = d;
  register long x4 __asm__("x4") = e;
  register long x5 __asm__("x5") = f;
  __asm__ volatile("svc 0"
                   : "+r"(x0)
                   : "r"(x8), "r"(x1), "r"(x2), "r"(x3), "r"(x4), "r"(x5)
                   : "memory");
  return x0;
#else
#error "no system call convention known for this processor"
#endif
}

// Copies text into the array, cut to fit.
template <std::size_t N>
void CopyText(char (&to)[N], const char* text, std::size_t length) {
  if (length >= N) length = N - 1;
  std::memcpy(to, text, length);
  to[length] = '\0';
}

// The dynamic symbol name of the library's version function, which an
// extension's interposable copy refers to (the function's mangled name in
// the library's versioned namespace).
const char* VersionSymbol() {
  static char name[128];
  if (name[0] != '\0') return name;
  const char* abi = VELOR_MISC_ABI_NAME;
  std::size_t length = std::strlen(abi), at = 0;
  auto append = [&](const char* text, std::size_t size) {
    std::memcpy(name + at, text, size);
    at += size;
  };
  append("_ZN5velor4misc", 14);
  char digits[8];
  std::size_t count = 0;
  for (std::size_t rest = length; rest != 0 || count == 0; rest /= 10) {
    digits[count++] = static_cast<char>('0' + rest % 10);
  }
  while (count != 0) append(&digits[--count], 1);
  append(abi, length);
  append("14LibraryVersionEv", 19);
  return name;
}

// Reads the module at path, as the loader would open it; false when it is
// not there, not a regular ELF file of this machine's kind or cannot be
// mapped.
bool ReadModule(const char* path, ExtensionImage* image) {
  long descriptor = SystemCall(SYS_openat, AT_FDCWD, reinterpret_cast<long>(path),
                               O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (descriptor < 0) return false;
  bool read = false;
  long size = SystemCall(SYS_lseek, descriptor, 0, 2 /* SEEK_END */);
  if (size > 0) {
    long bytes = SystemCall(SYS_mmap, 0, size, PROT_READ, MAP_PRIVATE, descriptor, 0);
    if (bytes < 0 && bytes > -4096) bytes = 0;
    if (bytes != 0) {
      read = ReadExtensionBytes(reinterpret_cast<const unsigned char*>(bytes),
                                static_cast<std::size_t>(size), VersionSymbol(), image);
      SystemCall(SYS_munmap, bytes, size);
    }
  }
  SystemCall(SYS_close, descriptor);
  return read;
}

// One record per thread that ever had a refusal; a thread's record is
// claimed once and kept (a thread id the kernel hands out again takes the
// old record over).
constexpr int kRecords = 64;
struct ThreadRecord {
  int thread;
  LoadRefusal refusal;
};
ThreadRecord records[kRecords];

LoadRefusal* FindRecord(int thread, bool claim) {
  for (ThreadRecord& record : records) {
    int owner = __atomic_load_n(&record.thread, __ATOMIC_ACQUIRE);
    if (owner == thread) return &record.refusal;
    if (owner == 0) {
      if (!claim) return nullptr;
      int expected = 0;
      if (__atomic_compare_exchange_n(&record.thread, &expected, thread, false, __ATOMIC_ACQ_REL,
                                      __ATOMIC_ACQUIRE)) {
        return &record.refusal;
      }
      if (expected == thread) return &record.refusal;
    }
  }
  // Every record is taken: threads share them by id.
  return claim ? &records[static_cast<unsigned>(thread) % kRecords].refusal : nullptr;
}

int ThisThread() { return static_cast<int>(SystemCall(SYS_gettid)); }

// The objects the loader has opened since it was last consistent (the load
// in progress): an object looked for by one of them is its dependency.
constexpr int kOpened = 512;
const link_map* opened[kOpened];
int openedCount = 0;

bool OpenedInThisLoad(const link_map* object) {
  if (openedCount > kOpened) return true;
  for (int i = 0; i < openedCount; ++i) {
    if (opened[i] == object) return true;
  }
  return false;
}

// The directory of the program's file, for $ORIGIN in its own names.
const char* ProgramDirectory() {
  static char directory[4096];
  if (directory[0] != '\0') return directory;
  long length = SystemCall(SYS_readlinkat, AT_FDCWD, reinterpret_cast<long>("/proc/self/exe"),
                           reinterpret_cast<long>(directory), sizeof directory - 1);
  if (length <= 0) length = 0;
  while (length > 1 && directory[length - 1] != '/') --length;
  if (length > 1) --length;
  directory[length] = '\0';
  return directory;
}

// Writes name into path with $ORIGIN and ${ORIGIN} replaced by the
// directory of the object that asks for it (as the loader expands them)
// and $LIB by the system's library directory; false when the name holds
// another token or the result does not fit.
bool ExpandName(const char* name, const link_map* asker, char (&path)[4096]) {
  const char* origin = "";
  std::size_t originLength = 0;
  if (asker != nullptr && asker->l_name != nullptr && asker->l_name[0] != '\0') {
    origin = asker->l_name;
    originLength = std::strlen(origin);
    while (originLength > 0 && origin[originLength - 1] != '/') --originLength;
    if (originLength > 1) --originLength;
  } else {
    origin = ProgramDirectory();
    originLength = std::strlen(origin);
  }
  struct Token {
    const char* name;
    std::size_t length;
    const char* value;
    std::size_t valueLength;
  } tokens[] = {
      {"$ORIGIN", 7, origin, originLength},
      {"${ORIGIN}", 9, origin, originLength},
      {"$LIB", 4, GLIMOR_SYSTEM_LIB, sizeof GLIMOR_SYSTEM_LIB - 1},
      {"${LIB}", 6, GLIMOR_SYSTEM_LIB, sizeof GLIMOR_SYSTEM_LIB - 1},
  };
  std::size_t at = 0;
  while (*name != '\0') {
    const char* value = name;
    std::size_t valueLength = 1, skip = 1;
    if (*name == '$') {
      valueLength = 0;
      for (const Token& token : tokens) {
        bool wordEnds =
            token.name[1] == '{' || !((name[token.length] >= 'A' && name[token.length] <= 'Z') ||
                                      (name[token.length] >= 'a' && name[token.length] <= 'z') ||
                                      (name[token.length] >= '0' && name[token.length] <= '9') ||
                                      name[token.length] == '_');
        if (std::memcmp(name, token.name, token.length) == 0 && wordEnds) {
          value = token.value;
          valueLength = token.valueLength;
          skip = token.length;
          break;
        }
      }
      if (skip == 1) return false;
    }
    if (at + valueLength >= sizeof path) return false;
    std::memcpy(path + at, value, valueLength);
    at += valueLength;
    name += skip;
  }
  path[at] = '\0';
  return true;
}

// Decides on the file at path; on a refusal records it for this thread
// and returns true.
bool Refuse(const char* path, const char* requested, const link_map* asker) {
  ExtensionImage image;
  if (!ReadModule(path, &image)) return false;
  ModuleVerdict verdict = JudgeModule(image, VELOR_MISC_VERSION);
  if (verdict == ModuleVerdict::kAccepted) return false;
  LoadRefusal* record = FindRecord(ThisThread(), true);
  record->kind = verdict == ModuleVerdict::kOtherVersion ? 'V' : 'P';
  CopyText(record->version, image.version, std::strlen(image.version));
  CopyText(record->requested, requested, std::strlen(requested));
  CopyText(record->path, path, std::strlen(path));
  const char* needer =
      asker != nullptr && OpenedInThisLoad(asker) && asker->l_name != nullptr ? asker->l_name : "";
  CopyText(record->neededBy, needer, std::strlen(needer));
  __atomic_store_n(&record->pending, 1, __ATOMIC_RELEASE);
  return true;
}

// The name of the object the loader is looking for now, as it was asked.
char requestedName[4096];

extern "C" LoadRefusal* QueryRefusal(int thread, int clear);

// The address of the dynamic symbol called name that the program (the
// first object the loader shows, mapped but not yet relocated) defines, or
// null. The loader has already made the dynamic section's addresses
// absolute where the section is writable; where it has not, they are
// still relative to the program's base.
void* ProgramSymbol(const link_map* program, const char* name) {
  const Elf64_Sym* symbols = nullptr;
  const char* strings = nullptr;
  const std::uint32_t* hash = nullptr;
  auto absolute = [program](Elf64_Addr address) {
    return address < program->l_addr ? address + program->l_addr : address;
  };
  for (const Elf64_Dyn* entry = program->l_ld; entry->d_tag != DT_NULL; ++entry) {
    if (entry->d_tag == DT_SYMTAB) {
      symbols = reinterpret_cast<const Elf64_Sym*>(absolute(entry->d_un.d_ptr));
    } else if (entry->d_tag == DT_STRTAB) {
      strings = reinterpret_cast<const char*>(absolute(entry->d_un.d_ptr));
    } else if (entry->d_tag == DT_GNU_HASH) {
      hash = reinterpret_cast<const std::uint32_t*>(absolute(entry->d_un.d_ptr));
    }
  }
  if (symbols == nullptr || strings == nullptr || hash == nullptr || hash[0] == 0) return nullptr;
  std::uint32_t code = 5381;
  for (const char* at = name; *at != '\0'; ++at) {
    code = code * 33 + static_cast<unsigned char>(*at);
  }
  std::uint32_t buckets = hash[0], offset = hash[1], bloomWords = hash[2];
  const std::uint32_t* bucket = hash + 4 + bloomWords * (sizeof(Elf64_Addr) / 4);
  const std::uint32_t* chain = bucket + buckets;
  std::uint32_t index = bucket[code % buckets];
  if (index < offset) return nullptr;
  for (;; ++index) {
    std::uint32_t link = chain[index - offset];
    const Elf64_Sym& symbol = symbols[index];
    if ((link | 1) == (code | 1) && std::strcmp(strings + symbol.st_name, name) == 0 &&
        symbol.st_shndx != SHN_UNDEF) {
      return reinterpret_cast<void*>(program->l_addr + symbol.st_value);
    }
    if ((link & 1) != 0) return nullptr;
  }
}

// Gives the program the query through the variable it exports for it; a
// program that does not export one (any but glimor and its tests) is left
// alone.
void HandQueryTo(const link_map* program) {
  void* variable = ProgramSymbol(program, GLIMOR_LOAD_REFUSAL_QUERY);
  if (variable != nullptr) *static_cast<LoadRefusalQuery*>(variable) = QueryRefusal;
}

}  // namespace

#define EXPORTED extern "C" __attribute__((visibility("default")))

EXPORTED unsigned int la_version(unsigned int version) { return version >= 1 ? LAV_CURRENT : 0; }

// Every object, glimor's own libraries too, is kept as it comes (no
// symbol binding is audited); the ones of a load in progress are noted.
EXPORTED unsigned int la_objopen(link_map* object, Lmid_t, uintptr_t*) {
  static bool first = true;
  if (first) {
    first = false;
    HandQueryTo(object);
  }
  if (openedCount < kOpened) opened[openedCount] = object;
  if (openedCount <= kOpened) ++openedCount;
  return 0;
}

EXPORTED void la_activity(uintptr_t*, unsigned int flag) {
  if (flag == LA_ACT_CONSISTENT) openedCount = 0;
}

// With LA_SER_ORIG the loader passes the name as it was asked: a name with
// a slash is opened as it is (after $ORIGIN), so it is checked here; a bare
// name is checked at each directory the loader then tries. The cookie is
// the asking object's link map (la_objopen keeps it so).
EXPORTED char* la_objsearch(const char* name, uintptr_t* cookie, unsigned int flag) {
  const link_map* asker = cookie != nullptr ? reinterpret_cast<const link_map*>(*cookie) : nullptr;
  if (flag == LA_SER_ORIG) {
    LoadRefusal* record = FindRecord(ThisThread(), false);
    if (record != nullptr) __atomic_store_n(&record->pending, 0, __ATOMIC_RELEASE);
    CopyText(requestedName, name, std::strlen(name));
    if (std::strchr(name, '/') == nullptr) return const_cast<char*>(name);
    char path[4096];
    const char* file = name;
    if (std::strchr(name, '$') != nullptr) {
      if (!ExpandName(name, asker, path)) return const_cast<char*>(name);
      file = path;
    }
    return Refuse(file, name, asker) ? nullptr : const_cast<char*>(name);
  }
  return Refuse(name, requestedName, asker) ? nullptr : const_cast<char*>(name);
}

extern "C" LoadRefusal* QueryRefusal(int thread, int clear) {
  LoadRefusal* record = FindRecord(thread, false);
  if (record == nullptr || __atomic_load_n(&record->pending, __ATOMIC_ACQUIRE) == 0) {
    return nullptr;
  }
  if (clear != 0) __atomic_store_n(&record->pending, 0, __ATOMIC_RELEASE);
  return record;
}
