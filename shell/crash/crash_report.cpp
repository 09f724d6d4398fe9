// Writing the crash report from the crash handler: fixed buffers and system calls only.
#include "shell/crash/crash_report.h"

#include <dirent.h>
#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <ucontext.h>
#include <unistd.h>
#include <unwind.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <tcl.h>

#include "misc/host/message_log_tail.h"
#include "shell/box/crash_report_format.h"
#include "shell/crash/error_capture.h"
#include "shell/crash/mapping_list.h"

using velor::misc::internal::MessageLogTail;

namespace {

constexpr size_t kLogTailBytes = 64 * 1024;
constexpr int kKeptReports = 10;
constexpr int kWaitMilliseconds = 3000;

// Everything the writer reads of start-up, published whole once made.
struct Prepared {
  std::string directory;  // without a trailing slash
  std::string versions;   // "glimor V, Tcl V"
};
std::atomic<const Prepared*> prepared{nullptr};

char tkVersion[32];
// The crashed process and thread, taken before the writer is forked.
pid_t crashedProcess = 0;
long crashedThread = 0;
std::atomic<bool> tkNoted{false};

// Output through a fixed buffer to the report's descriptor.
class Output {
 public:
  explicit Output(int fd) : fd_(fd) {}
  Output& operator<<(const char* text) {
    while (*text != '\0') Put(*text++);
    return *this;
  }
  Output& Hex(uintptr_t value) {
    char digits[2 + 2 * sizeof value];
    size_t at = sizeof digits;
    do {
      digits[--at] = "0123456789abcdef"[value & 15];
      value >>= 4;
    } while (value != 0);
    Put('0');
    Put('x');
    while (at < sizeof digits) Put(digits[at++]);
    return *this;
  }
  Output& Number(long value) {
    char digits[24];
    size_t at = sizeof digits;
    bool negative = value < 0;
    unsigned long magnitude = negative ? 0UL - static_cast<unsigned long>(value) : value;
    do {
      digits[--at] = static_cast<char>('0' + magnitude % 10);
      magnitude /= 10;
    } while (magnitude != 0);
    if (negative) Put('-');
    while (at < sizeof digits) Put(digits[at++]);
    return *this;
  }
  // Bytes copied by the kernel from wherever they are: memory that is gone
  // fails the write instead of faulting.
  void Raw(const char* data, size_t length) {
    Flush();
    while (length > 0) {
      ssize_t written = write(fd_, data, length);
      if (written <= 0) return;
      data += written;
      length -= static_cast<size_t>(written);
    }
  }
  void Flush() {
    size_t done = 0;
    while (done < used_) {
      ssize_t written = write(fd_, buffer_ + done, used_ - done);
      if (written <= 0) break;
      done += static_cast<size_t>(written);
    }
    used_ = 0;
  }

 private:
  void Put(char c) {
    if (used_ == sizeof buffer_) Flush();
    buffer_[used_++] = c;
  }
  int fd_;
  size_t used_ = 0;
  char buffer_[4096];
};

// The writer's tables, in static storage: the child that fills them has
// its own copy of it, and nothing may be allocated there.
struct Module {
  uintptr_t start, end, offset;
  char path[512];
};
constexpr int kMaxModules = 1024;
Module modules[kMaxModules];
int moduleCount = 0;

constexpr int kMaxFrames = 128;
uintptr_t frames[kMaxFrames];
int frameCount = 0;

// Adds the mapping to the module table: consecutive mappings of a file are
// one module, from the first one's start (and file offset) to the last
// one's end. Only files that are mapped at their start and readable there
// can have their build id read, so those are what a module begins with.
bool AddMapping(const Mapping& mapping, void*) {
  if (mapping.path == nullptr) return true;
  size_t length = std::strlen(mapping.path);
  if (length >= sizeof modules[0].path) return true;
  Module* last = moduleCount > 0 ? &modules[moduleCount - 1] : nullptr;
  if (last != nullptr && std::strcmp(last->path, mapping.path) == 0 && mapping.start >= last->end) {
    last->end = mapping.end;
    return true;
  }
  if (moduleCount == kMaxModules || !mapping.readable) return true;
  Module& module = modules[moduleCount++];
  module.start = mapping.start;
  module.end = mapping.end;
  module.offset = mapping.offset;
  std::memcpy(module.path, mapping.path, length + 1);
  return true;
}

// Builds the module table from /proc/self/maps.
void ReadModules() {
  int maps = open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
  if (maps < 0) return;
  ForEachMapping(maps, AddMapping, nullptr);
  close(maps);
}

const Module* ModuleHolding(uintptr_t address) {
  for (int i = 0; i < moduleCount; ++i) {
    if (address >= modules[i].start && address < modules[i].end) return &modules[i];
  }
  return nullptr;
}

// Copies length bytes at address into out through a pipe: the kernel's copy
// fails on memory that is not there (or a mapped file cut short) where a
// read would fault. The pipe is made once in the writer.
bool SafeCopy(uintptr_t address, void* out, size_t length) {
  static int ends[2] = {-1, -1};
  if (ends[0] < 0 && pipe2(ends, O_CLOEXEC) != 0) return false;
  ssize_t passed = write(ends[1], reinterpret_cast<const void*>(address), length);
  if (passed <= 0) return false;
  ssize_t got = read(ends[0], out, static_cast<size_t>(passed));
  return passed == static_cast<ssize_t>(length) && got == passed;
}

// The module's first page, where the linker puts the ELF header, the
// program headers and the build id's note; false when it is no ELF file's.
const unsigned char* FirstPage(const Module& module, size_t* size) {
  static unsigned char page[4096];
  *size = module.end - module.start < sizeof page ? module.end - module.start : sizeof page;
  if (module.offset != 0 || *size < sizeof(ElfW(Ehdr)) || !SafeCopy(module.start, page, *size) ||
      std::memcmp(page, ELFMAG, SELFMAG) != 0) {
    return nullptr;
  }
  return page;
}

// The module's build id (into id, at most size bytes), read from the
// headers and notes in its first page; 0 when they are not all there.
size_t BuildId(const Module& module, const unsigned char* page, size_t mapped, unsigned char* id,
               size_t size) {
  ElfW(Ehdr) header;
  std::memcpy(&header, page, sizeof header);
  size_t headers = header.e_phoff, count = header.e_phnum;
  if (header.e_phentsize != sizeof(ElfW(Phdr)) || headers > mapped ||
      count > (mapped - headers) / sizeof(ElfW(Phdr))) {
    return 0;
  }
  size_t pageSize = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  uintptr_t bias = 0;
  bool loaded = false;
  for (size_t i = 0; i < count && !loaded; ++i) {
    ElfW(Phdr) segment;
    std::memcpy(&segment, page + headers + i * sizeof segment, sizeof segment);
    if (segment.p_type == PT_LOAD && segment.p_offset == 0) {
      bias = module.start - (segment.p_vaddr & ~(pageSize - 1));
      loaded = true;
    }
  }
  for (size_t i = 0; loaded && i < count; ++i) {
    ElfW(Phdr) segment;
    std::memcpy(&segment, page + headers + i * sizeof segment, sizeof segment);
    if (segment.p_type != PT_NOTE) continue;
    uintptr_t start = bias + segment.p_vaddr;
    if (start < module.start || start - module.start > mapped ||
        segment.p_filesz > mapped - (start - module.start)) {
      continue;
    }
    size_t note = start - module.start, end = note + segment.p_filesz;
    while (note + sizeof(ElfW(Nhdr)) <= end) {
      ElfW(Nhdr) head;
      std::memcpy(&head, page + note, sizeof head);
      size_t name = note + sizeof head;
      size_t desc = name + ((head.n_namesz + 3) & ~size_t{3});
      size_t next = desc + ((head.n_descsz + 3) & ~size_t{3});
      if (next > end || head.n_namesz > end || head.n_descsz > end) break;
      if (head.n_type == NT_GNU_BUILD_ID && head.n_namesz == 4 &&
          std::memcmp(page + name, "GNU", 4) == 0) {
        size_t length = head.n_descsz < size ? head.n_descsz : size;
        std::memcpy(id, page + desc, length);
        return length;
      }
      note = next;
    }
  }
  return 0;
}

uintptr_t ContextPc(const ucontext_t* context) {
#if defined(__x86_64__)
  return static_cast<uintptr_t>(context->uc_mcontext.gregs[REG_RIP]);
#elif defined(__aarch64__)
  return static_cast<uintptr_t>(context->uc_mcontext.pc);
#else
  (void)context;
  return 0;
#endif
}

void WriteRegisters(Output& out, const ucontext_t* context) {
#if defined(__x86_64__)
  static const char* const names[] = {"r8",  "r9",  "r10", "r11", "r12", "r13",
                                      "r14", "r15", "rdi", "rsi", "rbp", "rbx",
                                      "rdx", "rax", "rcx", "rsp", "rip", "eflags"};
  for (int i = 0; i < static_cast<int>(sizeof names / sizeof names[0]); ++i) {
    out << kReportRegister << " " << names[i] << " ";
    out.Hex(static_cast<uintptr_t>(context->uc_mcontext.gregs[i])) << "\n";
  }
#elif defined(__aarch64__)
  for (int i = 0; i < 31; ++i) {
    char name[4] = {'x', static_cast<char>('0' + i / 10), static_cast<char>('0' + i % 10), 0};
    if (i < 10) name[1] = name[2], name[2] = '\0';
    out << kReportRegister << " " << name << " ";
    out.Hex(context->uc_mcontext.regs[i]) << "\n";
  }
  out << kReportRegister << " sp ";
  out.Hex(context->uc_mcontext.sp) << "\n";
  out << kReportRegister << " pc ";
  out.Hex(context->uc_mcontext.pc) << "\n";
  out << kReportRegister << " pstate ";
  out.Hex(context->uc_mcontext.pstate) << "\n";
#else
  (void)out;
  (void)context;
#endif
}

// Collects the return addresses of the walk from here; the crashed
// thread's frames are those from the signal frame on.
_Unwind_Reason_Code OnFrame(_Unwind_Context* context, void*) {
  if (frameCount == kMaxFrames) return _URC_END_OF_STACK;
  int beforeInstruction = 0;
  frames[frameCount++] = _Unwind_GetIPInfo(context, &beforeInstruction);
  return _URC_NO_REASON;
}

// The backtrace: the faulting instruction, then the callers the unwinder
// found beyond the signal frame (whose instruction is that same address).
void WriteBacktrace(Output& out, uintptr_t pc) {
  frameCount = 0;
  _Unwind_Backtrace(OnFrame, nullptr);
  int first = 0;
  while (first < frameCount && frames[first] != pc) ++first;
  if (first == frameCount) first = frameCount - 1;  // only the faulting instruction is known
  for (int i = first; i < frameCount; ++i) {
    uintptr_t address = i == first ? pc : frames[i];
    if (address == 0) break;
    out << kReportFrame << " ";
    out.Hex(address);
    if (const Module* module = ModuleHolding(address)) {
      out << " " << (std::strrchr(module->path, '/') + 1) << "+";
      out.Hex(address - module->start + module->offset);
    }
    out << "\n";
  }
}

// Lists the modules that are ELF files (locale archives and other mapped
// data are not), each with its build id where its first page holds one.
void WriteModules(Output& out) {
  for (int i = 0; i < moduleCount; ++i) {
    const Module& module = modules[i];
    size_t mapped = 0;
    const unsigned char* page = FirstPage(module, &mapped);
    if (page == nullptr) continue;
    out << kReportModule << " ";
    out.Hex(module.start) << " ";
    out.Hex(module.end) << " ";
    out.Hex(module.offset) << " ";
    unsigned char id[64];
    size_t length = BuildId(module, page, mapped, id, sizeof id);
    char digits[3] = {};
    for (size_t b = 0; b < length; ++b) {
      digits[0] = "0123456789abcdef"[id[b] >> 4];
      digits[1] = "0123456789abcdef"[id[b] & 15];
      out << digits;
    }
    if (length == 0) out << "-";
    out << " " << module.path << "\n";
  }
}

// A block of bytes of any content: its length, a newline, the bytes, a newline.
void WriteBlock(Output& out, const char* key, const char* data, size_t length) {
  out << key << " ";
  out.Number(static_cast<long>(length)) << "\n";
  out.Raw(data, length);
  out << "\n";
}

void WriteReport(int fd, int signal, const siginfo_t* info, const ucontext_t* context,
                 const Prepared& ready) {
  Output out(fd);
  out << kReportFirstLine << "\n";
  out << kReportVersions << " " << ready.versions.c_str();
  if (tkNoted.load(std::memory_order_acquire)) out << ", Tk " << tkVersion;
  out << "\n" << kReportSignal << " ";
  out.Number(signal) << " ";
  const char* description = sigdescr_np(signal);
  out << (description != nullptr ? description : "Unknown signal") << "\n";
  out << kReportCode << " ";
  out.Number(info->si_code) << "\n";
  if (signal != SIGABRT) {
    out << kReportAddress << " ";
    out.Hex(reinterpret_cast<uintptr_t>(info->si_addr)) << "\n";
  }
  out << kReportProcess << " ";
  out.Number(crashedProcess) << "\n";
  out << kReportThread << " ";
  out.Number(crashedThread) << "\n";
  WriteRegisters(out, context);

  static char captured[kCapturedErrorBytes];
  size_t length = CapturedError(captured, sizeof captured, false);
  WriteBlock(out, kReportStandardError, captured, length);
  const char* log = nullptr;
  length = MessageLogTail(kLogTailBytes, &log);
  WriteBlock(out, kReportLog, log != nullptr ? log : "", length);

  ReadModules();
  WriteModules(out);
  out.Flush();
  WriteBacktrace(out, ContextPc(context));
  out << kReportEnd << "\n";
  out.Flush();
}

// Writes the decimal digits of value, zero-padded to width, at text.
char* PutDigits(char* text, unsigned long value, int width) {
  for (int i = width - 1; i >= 0; --i, value /= 10) text[i] = static_cast<char>('0' + value % 10);
  return text + width;
}

// The report's file name: its UTC time to the microsecond, then the process
// id, so that names sort in the order of the crashes.
// "20261231T221500.123456Z-0012345.crash"
void ReportName(char* name) {
  timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  long days = now.tv_sec / 86400, second = now.tv_sec % 86400;
  // Civil date of the day count since 1970-01-01 (Howard Hinnant's algorithm).
  days += 719468;
  long era = days / 146097, dayOfEra = days - era * 146097;
  long yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  long dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  long monthIndex = (5 * dayOfYear + 2) / 153;
  long day = dayOfYear - (153 * monthIndex + 2) / 5 + 1;
  long month = monthIndex < 10 ? monthIndex + 3 : monthIndex - 9;
  long year = yearOfEra + era * 400 + (month <= 2);
  char* at = PutDigits(name, static_cast<unsigned long>(year), 4);
  at = PutDigits(at, static_cast<unsigned long>(month), 2);
  at = PutDigits(at, static_cast<unsigned long>(day), 2);
  *at++ = 'T';
  at = PutDigits(at, static_cast<unsigned long>(second / 3600), 2);
  at = PutDigits(at, static_cast<unsigned long>(second / 60 % 60), 2);
  at = PutDigits(at, static_cast<unsigned long>(second % 60), 2);
  *at++ = '.';
  at = PutDigits(at, static_cast<unsigned long>(now.tv_nsec / 1000), 6);
  *at++ = 'Z';
  *at++ = '-';
  at = PutDigits(at, static_cast<unsigned long>(getpid()), 7);
  std::memcpy(at, kReportSuffix, sizeof kReportSuffix);
}

// Makes the directory and those above it that are missing, mode 0700.
bool MakeDirectories(char* path) {
  for (char* slash = path + 1;; ++slash) {
    bool last = *slash == '\0';
    if (!last && *slash != '/') continue;
    *slash = '\0';
    int made = mkdir(path, 0700);
    int error = errno;
    if (!last) *slash = '/';
    if (made != 0 && error != EEXIST) return false;
    if (last) return true;
  }
}

// Removes the oldest reports beyond the last kKeptReports; names that are
// not reports are left alone.
void RemoveOldReports(int directory) {
  constexpr int kMaxNames = 512;
  static char names[kMaxNames][64];
  int count = 0;
  static char entries[8192];
  for (;;) {
    long got = syscall(SYS_getdents64, directory, entries, sizeof entries);
    if (got <= 0) break;
    for (long at = 0; at < got;) {
      const auto* entry = reinterpret_cast<const dirent64*>(entries + at);
      at += entry->d_reclen;
      if (!IsReportName(entry->d_name) || count == kMaxNames) continue;
      std::strcpy(names[count++], entry->d_name);
    }
  }
  for (int removed = 0; count - removed > kKeptReports; ++removed) {
    int oldest = removed;
    for (int i = removed + 1; i < count; ++i) {
      if (std::strcmp(names[i], names[oldest]) < 0) oldest = i;
    }
    unlinkat(directory, names[oldest], 0);
    std::memcpy(names[oldest], names[removed], sizeof names[0]);
  }
}

}  // namespace

void PrepareCrashReport() {
  std::string directory;
  const char* state = std::getenv("XDG_STATE_HOME");
  const char* home = std::getenv("HOME");
  if (state != nullptr && state[0] == '/') {
    directory = state;
  } else if (home != nullptr && home[0] == '/') {
    directory = std::string(home) + "/.local/state";
  } else {
    return;
  }
  while (directory.size() > 1 && directory.back() == '/') directory.pop_back();
  directory += "/glimor/crashes";
  int major = 0, minor = 0, patch = 0, type = 0;
  Tcl_GetVersion(&major, &minor, &patch, &type);
  char versions[128];
  std::snprintf(versions, sizeof versions, "glimor %s, Tcl %d.%d.%d", GLIMOR_VERSION, major, minor,
                patch);
  // The unwinder's first walk sets up its tables of register sizes.
  _Unwind_Backtrace([](_Unwind_Context*, void*) { return _URC_END_OF_STACK; }, nullptr);
  prepared.store(new Prepared{directory, versions}, std::memory_order_release);
}

void NoteCrashReportTk(const char* patchLevel) {
  if (patchLevel == nullptr || tkNoted.load()) return;
  std::strncpy(tkVersion, patchLevel, sizeof tkVersion - 1);
  tkNoted.store(true, std::memory_order_release);
}

bool CrashReportPrepared() { return prepared.load(std::memory_order_acquire) != nullptr; }

bool WriteCrashReport(int signal, const siginfo_t* info, const void* context, char* path,
                      size_t size) {
  const Prepared* ready = prepared.load(std::memory_order_acquire);
  char name[64];
  ReportName(name);
  if (ready == nullptr || ready->directory.size() + 1 + std::strlen(name) >= size) return false;
  std::memcpy(path, ready->directory.c_str(), ready->directory.size() + 1);
  if (!MakeDirectories(path)) return false;
  int directory = open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (directory < 0) return false;
  int fd = openat(directory, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) {
    close(directory);
    return false;
  }
  fchmod(fd, 0600);  // whatever the umask
  path[ready->directory.size()] = '/';
  std::memcpy(path + ready->directory.size() + 1, name, std::strlen(name) + 1);

  crashedProcess = getpid();
  crashedThread = static_cast<long>(syscall(SYS_gettid));
  pid_t writer = _Fork();
  if (writer == 0) {
    // A fault of the writer ends it without a core file: the core file, where
    // the system takes one, is the crashed process's.
    const rlimit noCore = {0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    WriteReport(fd, signal, info, static_cast<const ucontext_t*>(context), *ready);
    RemoveOldReports(directory);
    _exit(0);
  }
  close(fd);
  if (writer < 0) {
    unlinkat(directory, name, 0);
    close(directory);
    return false;
  }
  {
    int status = 0;
    int waited = 0;
    while (waitpid(writer, &status, WNOHANG) == 0) {
      if (++waited > kWaitMilliseconds) {
        kill(writer, SIGKILL);
        waitpid(writer, &status, 0);
        break;
      }
      timespec pause = {0, 1000000};
      nanosleep(&pause, nullptr);
    }
  }
  close(directory);
  return true;
}
