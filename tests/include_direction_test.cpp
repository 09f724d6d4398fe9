// The shell's parts depend one way: start-up may use every other part, the
// crash handler only the box, the box and the extension guard no other part;
// misc includes nothing of the shell, and only misc includes misc/internal/
// (the shell's share of misc is misc/host/). Read from the #include lines.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// For each part, the other parts whose headers its files may include.
const std::map<std::string, std::set<std::string>> kMayInclude = {
    {"misc", {}},
    {"shell/box", {}},
    {"shell/crash", {"shell/box"}},
    {"shell/extensions", {}},
    {"shell/startup", {"shell/box", "shell/crash", "shell/extensions"}},
};

struct Scan {
  std::vector<std::string> faults;  // "file:line: included path", or "file: why"
  std::map<std::string, int> filesPerPart;
};

// The part a path relative to the root belongs to: "misc", "shell/<folder>",
// or "shell" for a file directly in shell/.
std::string PartOf(const fs::path& relative) {
  auto first = relative.begin();
  if (*first == "misc") return "misc";
  auto second = std::next(first);
  if (std::next(second) == relative.end()) return "shell";
  return "shell/" + second->string();
}

// The path an #include line names inside its quotes or angle brackets, or
// "" when the line is no #include.
std::string IncludedPath(const std::string& line) {
  const char* blank = " \t";
  size_t at = line.find_first_not_of(blank);
  if (at == std::string::npos || line[at] != '#') return "";
  at = line.find_first_not_of(blank, at + 1);
  if (at == std::string::npos || line.compare(at, 7, "include") != 0) return "";
  at = line.find_first_not_of(blank, at + 7);
  if (at == std::string::npos || (line[at] != '"' && line[at] != '<')) return "";
  size_t end = line.find_first_of("\">", at + 1);
  if (end == std::string::npos) return "";
  return line.substr(at + 1, end - at - 1);
}

Scan ScanTree(const fs::path& root) {
  Scan scan;
  for (const char* top : {"misc", "shell"}) {
    if (!fs::is_directory(root / top)) continue;
    for (const auto& entry : fs::recursive_directory_iterator(root / top)) {
      const fs::path& path = entry.path();
      std::string extension = path.extension().string();
      if (!entry.is_regular_file() ||
          (extension != ".cpp" && extension != ".h" && extension != ".c")) {
        continue;
      }
      fs::path relative = path.lexically_relative(root);
      std::string part = PartOf(relative);
      auto rule = kMayInclude.find(part);
      if (rule == kMayInclude.end()) {
        scan.faults.push_back(relative.string() + ": in no part with a rule");
        continue;
      }
      ++scan.filesPerPart[part];
      std::ifstream in(path);
      std::string line;
      for (int number = 1; std::getline(in, line); ++number) {
        std::string included = IncludedPath(line);
        if (included.rfind("shell/", 0) != 0 && included.rfind("misc/internal/", 0) != 0) continue;
        bool allowed = part == "misc";
        if (included.rfind("shell/", 0) == 0) {
          std::string target = PartOf(fs::path(included));
          allowed = target == part || rule->second.count(target) != 0;
        }
        if (!allowed) {
          scan.faults.push_back(relative.string() + ":" + std::to_string(number) + ": " + included);
        }
      }
    }
  }
  std::sort(scan.faults.begin(), scan.faults.end());
  return scan;
}

TEST(ShellIncludes, PartsDependOneWay) {
  Scan scan = ScanTree(SOURCE_DIR);
  EXPECT_EQ(scan.faults, std::vector<std::string>{});
  // Every part was read: a scan of the wrong tree does not pass.
  for (const auto& [part, mayInclude] : kMayInclude) {
    EXPECT_GT(scan.filesPerPart[part], 0) << part;
  }
}

TEST(ShellIncludes, FindsEveryIncludeAgainstTheDirection) {
  TempDir root;
  WriteFile(root / "shell/box/a.cpp",
            "#include \"shell/box/b.h\"\n"
            "#include \"shell/startup/app_init.h\"\n"
            "// #include \"shell/startup/comment.h\"\n"
            "  #  include <shell/crash/crash_handler.h>\n");
  WriteFile(root / "shell/box/b.h", "#include \"misc/text_string.h\"\n");
  WriteFile(root / "shell/crash/c.cpp",
            "#include \"shell/box/b.h\"\n"
            "#include \"shell/startup/x.h\"\n");
  WriteFile(root / "shell/extensions/e.h", "#include \"shell/box/b.h\"\n");
  WriteFile(root / "shell/startup/d.cpp",
            "#include \"shell/box/b.h\"\n"
            "#include \"shell/crash/crash_handler.h\"\n"
            "#include \"shell/extensions/e.h\"\n"
            "#include \"shell/old_place.h\"\n"
            "#include \"misc/host/evaluation.h\"\n"
            "#include \"misc/internal/cpu_level.h\"\n");
  WriteFile(root / "shell/loose.cpp", "\n");
  WriteFile(root / "shell/newpart/f.cpp", "\n");
  WriteFile(root / "shell/CMakeLists.txt", "#include \"shell/startup/d.h\"\n");
  WriteFile(root / "misc/g.cpp", "#include \"misc/internal/h.h\"\n#include \"shell/box/b.h\"\n");
  WriteFile(root / "misc/internal/h.h", "#include \"misc/internal/i.h\"\n");

  Scan scan = ScanTree(root.path());
  EXPECT_EQ(scan.faults, (std::vector<std::string>{
                             "misc/g.cpp:2: shell/box/b.h",
                             "shell/box/a.cpp:2: shell/startup/app_init.h",
                             "shell/box/a.cpp:4: shell/crash/crash_handler.h",
                             "shell/crash/c.cpp:2: shell/startup/x.h",
                             "shell/extensions/e.h:1: shell/box/b.h",
                             "shell/loose.cpp: in no part with a rule",
                             "shell/newpart/f.cpp: in no part with a rule",
                             "shell/startup/d.cpp:4: shell/old_place.h",
                             "shell/startup/d.cpp:6: misc/internal/cpu_level.h",
                         }));
}

}  // namespace
