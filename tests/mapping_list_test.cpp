// Reading the mappings of a maps file.
#include "shell/crash/mapping_list.h"

#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"

namespace {

struct Seen {
  uintptr_t start, end, offset;
  bool readable;
  std::string path;  // "-" for none
  bool operator==(const Seen& other) const {
    return start == other.start && end == other.end && offset == other.offset &&
           readable == other.readable && path == other.path;
  }
};

std::ostream& operator<<(std::ostream& out, const Seen& seen) {
  return out << std::hex << seen.start << "-" << seen.end << " " << seen.offset << " "
             << seen.readable << " " << seen.path;
}

// The mappings read from the text, at most limit of them.
std::vector<Seen> Read(const std::string& text, size_t limit = 1000) {
  TempDir dir;
  WriteFile(dir / "maps", text);
  int fd = open((dir / "maps").c_str(), O_RDONLY);
  struct Context {
    std::vector<Seen> seen;
    size_t limit;
  } context{{}, limit};
  ForEachMapping(
      fd,
      [](const Mapping& mapping, void* data) {
        auto* into = static_cast<Context*>(data);
        into->seen.push_back({mapping.start, mapping.end, mapping.offset, mapping.readable,
                              mapping.path != nullptr ? mapping.path : "-"});
        return into->seen.size() < into->limit;
      },
      &context);
  close(fd);
  return context.seen;
}

}  // namespace

// Files with blanks in their paths, mappings of no file, a line too long for
// the reader's buffer (skipped whole) and lines that cross its edge.
TEST(ForEachMapping, ReadsEveryLineOfTheList) {
  std::string text =
      "5600a000-5600b000 r--p 00000000 08:01 1234                       /usr/bin/my glimor\n"
      "5600b000-5600c000 r-xp 00001000 08:01 1234                       /usr/bin/my glimor\n"
      "7f0000000000-7f0000021000 rw-p 00000000 00:00 0 \n"
      "7ffd0000-7ffd1000 rw-p 00000000 00:00 0                          [stack]\n"
      "10000-20000 ---p 00002000 08:01 99 /" +
      std::string(5000, 'x') +
      "\n"
      "30000-40000 r--p 0000a000 08:01 98 /lib/after long.so\n";
  // Enough lines that the buffer's edge falls inside one.
  for (int i = 0; i < 100; ++i) text += "50000-60000 r--p 00000000 08:01 97 /lib/filler.so\n";
  std::vector<Seen> seen = Read(text);
  const std::vector<Seen> first = {
      {0x5600a000, 0x5600b000, 0, true, "/usr/bin/my glimor"},
      {0x5600b000, 0x5600c000, 0x1000, true, "/usr/bin/my glimor"},
      {0x7f0000000000, 0x7f0000021000, 0, true, "-"},
      {0x7ffd0000, 0x7ffd1000, 0, true, "-"},
      {0x30000, 0x40000, 0xa000, true, "/lib/after long.so"},
  };
  ASSERT_EQ(seen.size(), first.size() + 100);
  EXPECT_EQ(std::vector<Seen>(seen.begin(), seen.begin() + first.size()), first);
  for (size_t i = first.size(); i < seen.size(); ++i) {
    EXPECT_EQ(seen[i], (Seen{0x50000, 0x60000, 0, true, "/lib/filler.so"})) << i;
  }
}

TEST(ForEachMapping, StopsWhenTheVisitSaysSo) {
  EXPECT_EQ(Read("1000-2000 r--p 0 0:0 0 /a\n3000-4000 ---p 0 0:0 0 /b\n", 1).size(), 1u);
  EXPECT_EQ(Read("1000-2000 ---p 0 0:0 0 /a\n")[0].readable, false);
}
