// Fuzz target: reading a crash report back (the file may be cut short or
// damaged, or be any file of the reports' directory), then rendering it with
// its frames placed in its modules. Checked against plain readings of the
// same bytes: the report is recognised by its first line alone, no more
// frames and modules are read than their lines, each frame is placed in a
// module that holds it, and the blocks come out byte for byte.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "shell/box/crash_report_format.h"
#include "shell/box/crash_symbols.h"

namespace {

// Lines of the text that begin with the word and a blank.
size_t LinesOf(const std::string& text, const std::string& word) {
  size_t count = 0;
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    if (text.compare(at, word.size() + 1, word + " ") == 0) ++count;
    at = end + 1;
  }
  return count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  CrashReport report = ParseCrashReport(text);
  std::string first = text.substr(0, text.find('\n'));
  if (report.recognised != (first == kReportFirstLine)) std::abort();
  if (!report.recognised && (report.complete || !report.frames.empty())) std::abort();
  // A block's bytes may hold lines of any kind, so only the upper bound holds.
  if (report.frames.size() > LinesOf(text, kReportFrame)) std::abort();
  if (report.modules.size() > LinesOf(text, kReportModule)) std::abort();
  if (report.standardError.size() > size || report.log.size() > size) std::abort();
  if (!report.standardError.empty() && text.find(report.standardError) == std::string::npos) {
    std::abort();
  }

  std::vector<CrashFrame> frames = ModuleFrames(report);
  if (frames.size() != report.frames.size()) std::abort();
  for (const CrashFrame& frame : frames) {
    if (frame.module.empty()) continue;
    bool held = false;
    for (const CrashModule& module : report.modules) {
      held = held || (frame.address >= module.start && frame.address < module.end &&
                      frame.moduleOffset == frame.address - module.start + module.offset);
    }
    if (!held) std::abort();
  }
  std::string rendered = RenderCrashReport(report, frames, "path");
  if (rendered.find(report.standardError) == std::string::npos) std::abort();
  const std::string logHeading = "\nEnd of the framework's message log:\n";
  size_t log = rendered.rfind(logHeading);
  if (log == std::string::npos || rendered.substr(log + logHeading.size()) != report.log) {
    std::abort();
  }
  return 0;
}
