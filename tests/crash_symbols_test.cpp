// Reading crash reports back, naming their frames, and the error box's texts for a crash.
#include "shell/box/crash_symbols.h"

#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/libdw_present.h"
#include "tests/support/temp_dir.h"

namespace {

std::string BaseName(const std::string& path) { return path.substr(path.rfind('/') + 1); }

// A block's bytes may look like any line: they are taken by their count.
const char kWhole[] =
    "glimor crash report 1\n"
    "versions glimor 1.2.3, Tcl 8.6.13, Tk 8.6.13\n"
    "signal 11 Segmentation fault\n"
    "code 1\n"
    "address 0x10\n"
    "process 100\n"
    "thread 101\n"
    "register rip 0x1234\n"
    "register rsp 0x7ff0\n"
    "stderr 19\n"
    "warning\nframe 0x99\n\n"
    "log 4\n"
    "a\nb\n\n"
    "module 0x1000 0x3000 0x0 abcd /lib/with blank.so\n"
    "module 0x5000 0x6000 0x2000 - /usr/bin/glimor\n"
    "frame 0x1234 with blank.so+0x234\n"
    "frame 0x5010\n"
    "frame 0x9000\n"
    "end\n";

TEST(ParseCrashReport, ReadsEveryItemOfAWholeReport) {
  CrashReport report = ParseCrashReport(kWhole);
  EXPECT_TRUE(report.recognised);
  EXPECT_TRUE(report.complete);
  EXPECT_EQ(report.versions, "glimor 1.2.3, Tcl 8.6.13, Tk 8.6.13");
  EXPECT_EQ(report.signal, 11);
  EXPECT_EQ(report.description, "Segmentation fault");
  EXPECT_EQ(report.code, 1);
  EXPECT_TRUE(report.hasAddress);
  EXPECT_EQ(report.address, 0x10u);
  EXPECT_EQ(report.process, 100);
  EXPECT_EQ(report.thread, 101);
  ASSERT_EQ(report.registers.size(), 2u);
  EXPECT_EQ(report.registers[1].first, "rsp");
  EXPECT_EQ(report.registers[1].second, 0x7ff0u);
  EXPECT_EQ(report.standardError, "warning\nframe 0x99\n");
  EXPECT_EQ(report.log, "a\nb\n");
  ASSERT_EQ(report.modules.size(), 2u);
  EXPECT_EQ(report.modules[0].path, "/lib/with blank.so");
  EXPECT_EQ(report.modules[0].buildId, "abcd");
  EXPECT_EQ(report.modules[1].buildId, "");
  EXPECT_EQ(report.modules[1].offset, 0x2000u);
  EXPECT_EQ(report.frames, (std::vector<uint64_t>{0x1234, 0x5010, 0x9000}));
}

// What a damaged or cut report still gives, case by case.
TEST(ParseCrashReport, TakesWhatADamagedReportHolds) {
  struct Case {
    const char* name;
    std::string text;
    bool recognised, complete;
    size_t frames, modules;
    std::string standardError;
  };
  const std::string head = "glimor crash report 1\n";
  const Case cases[] = {
      {"another file", "# notes\nframe 0x10\n", false, false, 0, 0, ""},
      {"another version", "glimor crash report 2\nframe 0x10\n", false, false, 0, 0, ""},
      {"empty", "", false, false, 0, 0, ""},
      {"cut in a block", head + "stderr 50\nshort\nframe 0x10\n", true, false, 0, 0, ""},
      {"cut after a block", head + "stderr 2\nab\nframe 0x10\n", true, false, 1, 0, "ab"},
      {"no end line", head + "frame 0x10\nframe 0x20", true, false, 2, 0, ""},
      {"bad numbers", head + "frame 10\nframe 0x\nframe 0xg\nframe -0x1\nframe 0x10\nend\n", true,
       true, 1, 0, ""},
      {"bad modules", head + "module 0x1 0x2\nmodule 0x1 zz 0x0 - /a\nmodule 0x1 0x2 0x0 - /b\n",
       true, false, 0, 1, ""},
      {"huge block count", head + "stderr 99999999999999999999999\nx\nframe 0x1\n", true, false, 0,
       0, ""},
      {"after the end", head + "end\nframe 0x10\n", true, true, 0, 0, ""},
  };
  for (const Case& c : cases) {
    CrashReport report = ParseCrashReport(c.text);
    EXPECT_EQ(report.recognised, c.recognised) << c.name;
    EXPECT_EQ(report.complete, c.complete) << c.name;
    EXPECT_EQ(report.frames.size(), c.frames) << c.name;
    EXPECT_EQ(report.modules.size(), c.modules) << c.name;
    EXPECT_EQ(report.standardError, c.standardError) << c.name;
  }
}

// Placed by the report's own table; an address no module holds has none.
TEST(ModuleFrames, PlacesFramesInTheListedModules) {
  std::vector<CrashFrame> frames = ModuleFrames(ParseCrashReport(kWhole));
  ASSERT_EQ(frames.size(), 3u);
  EXPECT_EQ(frames[0].module, "with blank.so");
  EXPECT_EQ(frames[0].moduleOffset, 0x234u);
  EXPECT_EQ(frames[1].module, "glimor");
  EXPECT_EQ(frames[1].moduleOffset, 0x2010u);
  EXPECT_EQ(frames[2].module, "");
}

}  // namespace

// A function of this program whose name and line the test knows.
extern "C" __attribute__((noinline, used)) int CrashSymbolsTarget(int value) { return value * 3; }
const int kTargetLine = __LINE__ - 1;

namespace {

// The module that holds the address, as /proc/self/maps lists it: from its
// first mapping's start (and file offset) to its last one's end.
CrashModule ModuleHolding(uint64_t address) {
  std::ifstream maps("/proc/self/maps");
  std::vector<CrashModule> mappings;
  std::string line, holder;
  while (std::getline(maps, line)) {
    unsigned long long low = 0, high = 0, at = 0;
    char path[4096];
    if (std::sscanf(line.c_str(), "%llx-%llx %*s %llx %*s %*s %4095s", &low, &high, &at, path) !=
        4) {
      continue;
    }
    mappings.push_back({low, high, at, "", path});
    if (low <= address && address < high) holder = path;
  }
  CrashModule module;
  for (const CrashModule& mapping : mappings) {
    if (mapping.path != holder) continue;
    if (module.path.empty()) module = mapping;
    module.end = mapping.end;
  }
  return module;
}

// A report of this program's own module with a frame at the target
// function's first instruction: libdwfl names the function and, this
// program having debug information, its source line.
TEST(NameFrames, NamesTheFunctionAndLineFromTheModule) {
  if (!LibdwPresent()) GTEST_SKIP() << "libdw.so.1 is not installed for this architecture";
  const uint64_t target = reinterpret_cast<uintptr_t>(&CrashSymbolsTarget);
  CrashModule self = ModuleHolding(target);
  ASSERT_FALSE(self.path.empty());
  // The module's file as it is, and a copy without the table of address
  // ranges (as clang builds it), whose line is found through its units.
  TempDir scratch;
  const std::string bare = scratch / BaseName(self.path);
  std::vector<std::string> paths = {self.path};
  // The toolchain's objcopy: the host's reads no other architecture's files.
  const std::string objcopy = OBJCOPY;
  if (std::system((objcopy + " --remove-section=.debug_aranges '" + self.path + "' '" + bare + "'")
                      .c_str()) == 0) {
    paths.push_back(bare);
  }
  for (const std::string& path : paths) {
    char text[8192];
    std::snprintf(text, sizeof text,
                  "glimor crash report 1\nsignal 11 Segmentation fault\n"
                  "module 0x%llx 0x%llx 0x%llx - %s\nframe 0x%llx\nend\n",
                  static_cast<unsigned long long>(self.start),
                  static_cast<unsigned long long>(self.end),
                  static_cast<unsigned long long>(self.offset), path.c_str(),
                  static_cast<unsigned long long>(target));
    std::vector<CrashFrame> frames = NameFrames(ParseCrashReport(text));
    ASSERT_EQ(frames.size(), 1u) << path;
    EXPECT_EQ(frames[0].module, BaseName(self.path)) << path;
    EXPECT_EQ(frames[0].function, "CrashSymbolsTarget") << path;
    EXPECT_EQ(frames[0].functionOffset, 0u) << path;
    EXPECT_EQ(frames[0].file, __FILE__) << path;
    EXPECT_EQ(frames[0].line, kTargetLine) << path;
  }
  EXPECT_EQ(paths.size(), 2u) << "objcopy could not make the copy without .debug_aranges";
}

TEST(NameFrames, AnotherBuildIdGivesNoNames) {
  const uint64_t target = reinterpret_cast<uintptr_t>(&CrashSymbolsTarget);
  CrashReport report;
  report.recognised = true;
  report.modules.push_back(ModuleHolding(target));
  ASSERT_FALSE(report.modules[0].path.empty());
  report.modules[0].buildId = "00112233445566778899aabbccddeeff00112233";
  report.frames.push_back(target);
  std::vector<CrashFrame> frames = NameFrames(report);
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_FALSE(frames[0].module.empty());
  EXPECT_EQ(frames[0].function, "");
  EXPECT_EQ(frames[0].file, "");
}

// For an abort, the frame to look at is abort's caller: the first outside
// the C library, the C++ runtime and the unwinder.
TEST(CrashSite, AnAbortIsNamedByItsCaller) {
  CrashReport report;
  std::vector<CrashFrame> frames(4);
  frames[0].module = "libc.so.6";
  frames[1].module = "libstdc++.so.6";
  frames[2].module = "libext.so";
  frames[3].module = "glimor";
  report.signal = SIGABRT;
  EXPECT_EQ(CrashSite(report, frames), &frames[2]);
  report.signal = SIGSEGV;
  EXPECT_EQ(CrashSite(report, frames), &frames[0]);
  EXPECT_EQ(CrashSite(report, {}), nullptr);
}

// Without a report, or with a file that is none, the box keeps the
// handler's text, says what it has, and copies that text.
TEST(CrashErrorBoxTexts, WithoutAReadableReport) {
  const std::string handler = "Glimor stopped unexpectedly: Bus error in libx.so.\n\nreason";
  auto [none, noneCopy] = CrashErrorBoxTexts(handler, "");
  EXPECT_EQ(none, handler + "\n\nNo crash report was written.");
  EXPECT_EQ(noneCopy, handler);
  TempDir dir;
  WriteFile(dir / "other", "not a report\n");
  auto [other, otherCopy] = CrashErrorBoxTexts(handler, dir / "other");
  EXPECT_EQ(other, handler + "\n\nA report of the crash was saved as " + dir / "other" +
                       "; Ctrl+C copies it.");
  EXPECT_EQ(otherCopy, handler);
}

// A readable report whose frames name no function (its modules are gone)
// keeps the handler's sentence; the copy is the rendered report, its blocks
// byte for byte.
TEST(CrashErrorBoxTexts, ReadableReportIsCopiedRendered) {
  TempDir dir;
  WriteFile(dir / "r.crash", kWhole);
  const std::string handler = "Glimor stopped unexpectedly: Segmentation fault.";
  auto [text, copy] = CrashErrorBoxTexts(handler, dir / "r.crash");
  EXPECT_EQ(text,
            "Glimor stopped unexpectedly: Segmentation fault in with blank.so.\n\n"
            "A report of the crash was saved as " +
                dir / "r.crash" + "; Ctrl+C copies it.");
  EXPECT_EQ(copy.rfind("Glimor crash report " + dir / "r.crash" + "\n", 0), 0u);
  EXPECT_NE(copy.find("\n#0  0x1234 (with blank.so+0x234)\n#1  0x5010 (glimor+0x2010)\n"
                      "#2  0x9000\n"),
            std::string::npos)
      << copy;
  EXPECT_NE(copy.find("\nLast output on standard error:\nwarning\nframe 0x99\n"),
            std::string::npos);
  EXPECT_EQ(copy.substr(copy.size() - 4), "a\nb\n");
}

}  // namespace
