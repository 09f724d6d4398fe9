// Reading a crash report back and naming its frames, for the error box.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct CrashModule {
  uint64_t start = 0, end = 0, offset = 0;
  std::string buildId;  // hexadecimal; empty when the writer found none
  std::string path;
};

// A report as read: what a line could not be read for is left at its default.
struct CrashReport {
  bool recognised = false;  // the first line is a report's
  bool complete = false;    // its end line was reached
  std::string versions, description;
  int signal = 0;
  long code = 0;
  bool hasAddress = false;
  uint64_t address = 0;
  long process = 0, thread = 0;
  std::vector<std::pair<std::string, uint64_t>> registers;
  std::string standardError, log;
  std::vector<CrashModule> modules;
  std::vector<uint64_t> frames;  // innermost first: the faulting instruction, then return addresses
};

// Reads the report's text (any bytes: a damaged or cut file gives what it
// holds up to the damage). Never throws for its content.
CrashReport ParseCrashReport(const std::string& text);

// A frame of the backtrace, named as far as the modules allow.
struct CrashFrame {
  uint64_t address = 0;
  std::string module;  // file name, empty when no listed module holds it
  uint64_t moduleOffset = 0;
  std::string function;  // demangled; empty without a symbol
  uint64_t functionOffset = 0;
  std::string file;  // source file, where debug information is installed
  int line = 0;
};

// The frames with their modules and offsets from the report's own table
// alone (the first module listed that holds the address).
std::vector<CrashFrame> ModuleFrames(const CrashReport& report);

// Names each frame: the module and offset as ModuleFrames does; the
// function from the module's symbol table and the source line from its
// debug information (its own, or installed under /usr/lib/debug, found by
// build id), through elfutils' libdwfl, loaded here on demand. A module
// whose file on disk no longer has the build id the report lists gets no
// names. Without libdwfl the frames get only their modules. Allocates.
std::vector<CrashFrame> NameFrames(const CrashReport& report);

// The report as a person reads it: the where, the backtrace with names,
// registers, modules, the end of standard error and of the message log.
// The bytes of the last two are kept as they are.
std::string RenderCrashReport(const CrashReport& report, const std::vector<CrashFrame>& frames,
                              const std::string& path);

// The frame a person looks at first: the innermost one, or for an abort the
// first outside the C library, the C++ runtime and the unwinder (the
// caller of abort); null for no frames.
const CrashFrame* CrashSite(const CrashReport& report, const std::vector<CrashFrame>& frames);

// The error box's text for a crash and what Ctrl+C copies from it, for the handler's
// text and the report's path (empty: the handler wrote none). With a
// readable report, the handler's first sentence gives way to one naming the
// function and module, and the path is added; otherwise the text says that
// no report was written. Allocates.
std::pair<std::string, std::string> CrashErrorBoxTexts(const std::string& handlerText,
                                                       const std::string& path);
