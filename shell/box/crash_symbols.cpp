// Crash reports read back, their frames named through libdwfl, and the error box's texts for a
// crash.
#include "shell/box/crash_symbols.h"

#include <cxxabi.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <elfutils/libdwfl.h>
#include <memory>
#include <type_traits>

#include "shell/box/crash_report_format.h"

namespace {

// The text up to the first blank after at, advancing at past it and the blanks after.
std::string Word(const std::string& line, size_t& at) {
  size_t end = line.find(' ', at);
  if (end == std::string::npos) end = line.size();
  std::string word = line.substr(at, end - at);
  at = end;
  while (at < line.size() && line[at] == ' ') ++at;
  return word;
}

// A number written the way the writer writes it (0x for hexadecimal);
// false when the word is not wholly one.
bool Number(const std::string& word, uint64_t* value, bool hexadecimal) {
  const char* text = word.c_str();
  if (hexadecimal) {
    if (word.compare(0, 2, "0x") != 0) return false;
    text += 2;
  }
  if (*text == '\0' || *text == '-' || *text == '+' || *text == ' ') return false;
  char* end = nullptr;
  errno = 0;
  unsigned long long read = std::strtoull(text, &end, hexadecimal ? 16 : 10);
  if (*end != '\0' || errno == ERANGE) return false;
  *value = read;
  return true;
}

bool Signed(const std::string& word, long* value) {
  bool negative = !word.empty() && word[0] == '-';
  uint64_t magnitude = 0;
  if (!Number(negative ? word.substr(1) : word, &magnitude, false) || magnitude > 0x7fffffffu) {
    return false;
  }
  *value = negative ? -static_cast<long>(magnitude) : static_cast<long>(magnitude);
  return true;
}

std::string Hex(uint64_t value) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(value));
  return text;
}

std::string BaseName(const std::string& path) { return path.substr(path.rfind('/') + 1); }

// The entry points of libdw, loaded by the box alone, so that glimor's own
// start-up loads none of it: each a field named for it and its symbol.
#define GLIMOR_DW_ENTRIES(ENTRY)                     \
  ENTRY(begin, dwfl_begin)                           \
  ENTRY(end, dwfl_end)                               \
  ENTRY(reportBegin, dwfl_report_begin)              \
  ENTRY(reportEnd, dwfl_report_end)                  \
  ENTRY(mapsReport, dwfl_linux_proc_maps_report)     \
  ENTRY(findElf, dwfl_linux_proc_find_elf)           \
  ENTRY(findDebuginfo, dwfl_standard_find_debuginfo) \
  ENTRY(addrModule, dwfl_addrmodule)                 \
  ENTRY(addrInfo, dwfl_module_addrinfo)              \
  ENTRY(getSource, dwfl_module_getsrc)               \
  ENTRY(lineInfo, dwfl_lineinfo)                     \
  ENTRY(buildId, dwfl_module_build_id)               \
  ENTRY(getElf, dwfl_module_getelf)                  \
  ENTRY(nextUnit, dwfl_module_nextcu)                \
  ENTRY(hasPc, dwarf_haspc)                          \
  ENTRY(unitSource, dwarf_getsrc_die)                \
  ENTRY(lineSource, dwarf_linesrc)                   \
  ENTRY(lineNumber, dwarf_lineno)

struct Dw {
#define GLIMOR_DW_FIELD(field, symbol) decltype(&symbol) field;
  GLIMOR_DW_ENTRIES(GLIMOR_DW_FIELD)
#undef GLIMOR_DW_FIELD
};

// Loads every entry point, or none.
bool LoadDw(Dw* dw) {
  void* library = dlopen("libdw.so.1", RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) return false;
  bool all = true;
  auto load = [&](auto& entry, const char* name) {
    void* symbol = dlsym(library, name);
    all = all && symbol != nullptr;
    entry = reinterpret_cast<std::remove_reference_t<decltype(entry)>>(symbol);
  };
#define GLIMOR_DW_LOAD(field, symbol) load(dw->field, #symbol);
  GLIMOR_DW_ENTRIES(GLIMOR_DW_LOAD)
#undef GLIMOR_DW_LOAD
  return all;
}
#undef GLIMOR_DW_ENTRIES

// The function's name as its source gives it: without the symbol's version
// ("@@GLIBC_2.34") and the suffix the compiler gives a part or copy of it
// (".cold", ".isra.0", ".part.1"), demangled.
std::string SourceName(const char* symbol) {
  std::string name = symbol;
  size_t version = name.find('@', 1);
  if (version != std::string::npos) name.erase(version);
  size_t dot = name.find('.', 1);
  if (dot != std::string::npos &&
      name.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789_.", dot) == std::string::npos) {
    name.erase(dot);
  }
  int status = 0;
  std::unique_ptr<char, decltype(&std::free)> readable(
      abi::__cxa_demangle(name.c_str(), nullptr, nullptr, &status), &std::free);
  return status == 0 && readable ? std::string(readable.get()) : name;
}

std::string BuildIdText(const unsigned char* bits, int length) {
  std::string text;
  for (int i = 0; i < length; ++i) {
    char digits[3];
    std::snprintf(digits, sizeof digits, "%02x", bits[i]);
    text += digits;
  }
  return text;
}

// The source line of the address from the debug information's unit whose
// ranges hold it: the way for a module without the table of address ranges
// (.debug_aranges, which clang leaves out unless asked), in which libdwfl
// looks the unit up (elfutils 0.188 of Debian 12 finds none without it).
void LineFromUnits(const Dw& dw, Dwfl_Module* module, Dwarf_Addr at, CrashFrame& frame) {
  Dwarf_Addr bias = 0;
  for (Dwarf_Die* unit = dw.nextUnit(module, nullptr, &bias); unit != nullptr;
       unit = dw.nextUnit(module, unit, &bias)) {
    if (dw.hasPc(unit, at - bias) <= 0) continue;
    Dwarf_Line* line = dw.unitSource(unit, at - bias);
    int lineNumber = 0;
    const char* source = line != nullptr && dw.lineNumber(line, &lineNumber) == 0
                             ? dw.lineSource(line, nullptr, nullptr)
                             : nullptr;
    if (source != nullptr && lineNumber > 0) {
      frame.file = source;
      frame.line = lineNumber;
    }
    return;
  }
}

// Names the frames' functions and lines. libdwfl rather than the load
// check's own ELF reader: it already knows how to find a module's separate
// debug information (by build id under /usr/lib/debug, by debug link), how
// to read DWARF line tables of every version, and compressed sections; and
// it is what the system's own crash tools use. The report's modules are
// handed to it as the lines of a /proc/PID/maps file, one mapping each,
// each its own inode so that none is taken for another's continuation.
void NameFunctions(const CrashReport& report, std::vector<CrashFrame>& frames) {
  Dw dw;
  if (!LoadDw(&dw)) return;
  char* debuginfoPath = nullptr;
  Dwfl_Callbacks callbacks = {};
  callbacks.find_elf = dw.findElf;
  callbacks.find_debuginfo = dw.findDebuginfo;
  callbacks.debuginfo_path = &debuginfoPath;
  Dwfl* dwfl = dw.begin(&callbacks);
  if (dwfl == nullptr) return;
  std::string maps;
  for (size_t i = 0; i < report.modules.size(); ++i) {
    const CrashModule& module = report.modules[i];
    if (module.end <= module.start || module.path.find('\n') != std::string::npos) continue;
    char line[128];
    std::snprintf(line, sizeof line, "%llx-%llx r-xp %llx 00:00 %zu ",
                  static_cast<unsigned long long>(module.start),
                  static_cast<unsigned long long>(module.end),
                  static_cast<unsigned long long>(module.offset), i + 1);
    maps += line + module.path + "\n";
  }
  dw.reportBegin(dwfl);
  FILE* listing = fmemopen(&maps[0], maps.size(), "r");
  if (listing != nullptr) {
    dw.mapsReport(dwfl, listing);
    std::fclose(listing);
  }
  dw.reportEnd(dwfl, nullptr, nullptr);
  for (size_t i = 0; i < frames.size(); ++i) {
    CrashFrame& frame = frames[i];
    // A return address is the instruction after the call: the call's own
    // line is one byte before it.
    Dwarf_Addr at = i == 0 ? frame.address : frame.address - 1;
    Dwfl_Module* module = dw.addrModule(dwfl, at);
    if (module == nullptr) continue;
    // The file is opened here, and its build id known from then on.
    GElf_Addr bias = 0;
    if (dw.getElf(module, &bias) == nullptr) continue;
    const CrashModule* listed = nullptr;
    for (const CrashModule& candidate : report.modules) {
      if (listed == nullptr && at >= candidate.start && at < candidate.end) listed = &candidate;
    }
    const unsigned char* bits = nullptr;
    GElf_Addr noteAddress = 0;
    int length = dw.buildId(module, &bits, &noteAddress);
    if (listed != nullptr && !listed->buildId.empty() &&
        (length <= 0 || BuildIdText(bits, length) != listed->buildId)) {
      continue;  // the file was replaced since the crash
    }
    GElf_Off offset = 0;
    GElf_Sym symbol;
    const char* name = dw.addrInfo(module, at, &offset, &symbol, nullptr, nullptr, nullptr);
    if (name != nullptr) {
      frame.function = SourceName(name);
      frame.functionOffset = offset + (frame.address - at);
    }
    if (Dwfl_Line* line = dw.getSource(module, at)) {
      int lineNumber = 0;
      const char* source = dw.lineInfo(line, nullptr, &lineNumber, nullptr, nullptr, nullptr);
      if (source != nullptr && lineNumber > 0) {
        frame.file = source;
        frame.line = lineNumber;
      }
    } else {
      LineFromUnits(dw, module, at, frame);
    }
  }
  dw.end(dwfl);
}

bool InRuntime(const std::string& module) {
  for (const char* prefix : {"libc.so", "libc-", "libstdc++.so", "libgcc_s.so"}) {
    if (module.compare(0, std::strlen(prefix), prefix) == 0) return true;
  }
  return false;
}

// The function and its module, or the module alone.
std::string Where(const CrashFrame& frame) {
  if (frame.function.empty()) return frame.module;
  return frame.function + (frame.module.empty() ? "" : " (" + frame.module + ")");
}

// The file's bytes; empty when it cannot be read.
std::string ReadWhole(const std::string& path) {
  std::string content;
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return content;
  char buffer[65536];
  for (ssize_t got; (got = read(fd, buffer, sizeof buffer)) > 0;) {
    content.append(buffer, static_cast<size_t>(got));
  }
  close(fd);
  return content;
}

}  // namespace

CrashReport ParseCrashReport(const std::string& text) {
  CrashReport report;
  size_t at = 0;
  auto nextLine = [&](std::string* line) {
    if (at >= text.size()) return false;
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    *line = text.substr(at, end - at);
    at = end + 1;
    return true;
  };
  std::string line;
  if (!nextLine(&line) || line != kReportFirstLine) return report;
  report.recognised = true;
  while (nextLine(&line)) {
    size_t word = 0;
    std::string key = Word(line, word);
    std::string rest = line.substr(word);
    uint64_t number = 0;
    if (key == kReportVersions) {
      report.versions = rest;
    } else if (key == kReportSignal) {
      std::string value = Word(line, word);
      long signal = 0;
      if (Signed(value, &signal)) report.signal = static_cast<int>(signal);
      report.description = line.substr(word);
    } else if (key == kReportCode) {
      Signed(rest, &report.code);
    } else if (key == kReportAddress) {
      report.hasAddress = Number(rest, &report.address, true);
    } else if (key == kReportProcess) {
      Signed(rest, &report.process);
    } else if (key == kReportThread) {
      Signed(rest, &report.thread);
    } else if (key == kReportRegister) {
      std::string name = Word(line, word);
      if (Number(line.substr(word), &number, true)) report.registers.emplace_back(name, number);
    } else if (key == kReportStandardError || key == kReportLog) {
      // A block cut short, or not followed by its newline, ends the report.
      if (!Number(rest, &number, false) || number >= text.size() - std::min(at, text.size()) ||
          text[at + number] != '\n') {
        break;
      }
      (key == kReportLog ? report.log : report.standardError) = text.substr(at, number);
      at += number + 1;
    } else if (key == kReportModule) {
      CrashModule module;
      if (!Number(Word(line, word), &module.start, true) ||
          !Number(Word(line, word), &module.end, true) ||
          !Number(Word(line, word), &module.offset, true)) {
        continue;
      }
      module.buildId = Word(line, word);
      if (module.buildId == "-") module.buildId.clear();
      module.path = line.substr(word);
      report.modules.push_back(module);
    } else if (key == kReportFrame) {
      if (Number(Word(line, word), &number, true)) report.frames.push_back(number);
    } else if (key == kReportEnd) {
      report.complete = true;
      break;
    }
  }
  return report;
}

std::vector<CrashFrame> ModuleFrames(const CrashReport& report) {
  std::vector<CrashFrame> frames;
  for (uint64_t address : report.frames) {
    CrashFrame frame;
    frame.address = address;
    for (const CrashModule& module : report.modules) {
      if (address >= module.start && address < module.end) {
        frame.module = BaseName(module.path);
        frame.moduleOffset = address - module.start + module.offset;
        break;
      }
    }
    frames.push_back(frame);
  }
  return frames;
}

std::vector<CrashFrame> NameFrames(const CrashReport& report) {
  std::vector<CrashFrame> frames = ModuleFrames(report);
  NameFunctions(report, frames);
  return frames;
}

const CrashFrame* CrashSite(const CrashReport& report, const std::vector<CrashFrame>& frames) {
  if (frames.empty()) return nullptr;
  if (report.signal == SIGABRT) {
    for (const CrashFrame& frame : frames) {
      if (!frame.module.empty() && !InRuntime(frame.module)) return &frame;
    }
  }
  return &frames[0];
}

std::string RenderCrashReport(const CrashReport& report, const std::vector<CrashFrame>& frames,
                              const std::string& path) {
  std::string out = "Glimor crash report " + path + "\n";
  if (!report.versions.empty()) out += report.versions + "\n";
  out += "Signal " + std::to_string(report.signal) + " (" + report.description + "), code " +
         std::to_string(report.code);
  if (report.hasAddress) out += ", fault address " + Hex(report.address);
  out += "\nProcess " + std::to_string(report.process) + ", thread " +
         std::to_string(report.thread) + "\n";
  if (!report.complete) out += "(The report was cut short.)\n";
  out += "\nBacktrace of the crashed thread:\n";
  for (size_t i = 0; i < frames.size(); ++i) {
    const CrashFrame& frame = frames[i];
    out += "#" + std::to_string(i) + "  " + Hex(frame.address);
    if (!frame.function.empty()) out += " in " + frame.function + "+" + Hex(frame.functionOffset);
    if (!frame.module.empty()) out += " (" + frame.module + "+" + Hex(frame.moduleOffset) + ")";
    if (!frame.file.empty()) out += " at " + frame.file + ":" + std::to_string(frame.line);
    out += "\n";
  }
  out += "\nRegisters:\n";
  for (const auto& [name, value] : report.registers) out += name + " " + Hex(value) + "\n";
  out += "\nModules:\n";
  for (const CrashModule& module : report.modules) {
    out += Hex(module.start) + "-" + Hex(module.end) + " " + module.path + " build id " +
           (module.buildId.empty() ? "unknown" : module.buildId) + "\n";
  }
  out += "\nLast output on standard error:\n" + report.standardError;
  if (!report.standardError.empty() && report.standardError.back() != '\n') out += "\n";
  out += "\nEnd of the framework's message log:\n" + report.log;
  return out;
}

std::pair<std::string, std::string> CrashErrorBoxTexts(const std::string& handlerText,
                                                       const std::string& path) {
  if (path.empty()) return {handlerText + "\n\nNo crash report was written.", handlerText};
  CrashReport report = ParseCrashReport(ReadWhole(path));
  std::string saved = "\n\nA report of the crash was saved as " + path + "; Ctrl+C copies it.";
  if (!report.recognised) return {handlerText + saved, handlerText};
  std::vector<CrashFrame> frames = NameFrames(report);
  std::string text = handlerText;
  const CrashFrame* site = CrashSite(report, frames);
  if (site != nullptr && !Where(*site).empty()) {
    // The handler's first sentence names the signal and at most the module.
    size_t sentence = handlerText.find("\n\n");
    std::string rest = sentence == std::string::npos ? "" : handlerText.substr(sentence);
    text =
        "Glimor stopped unexpectedly: " + report.description + " in " + Where(*site) + "." + rest;
  }
  return {text + saved, RenderCrashReport(report, frames, path)};
}
