// The packaging's check that debian/changelog's latest entry is for the
// version being built.
#include <string>

#include <gtest/gtest.h>

#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

namespace {

// Runs the check on the changelog text for the version; returns its result.
ProcessResult Check(const std::string& changelog, const std::string& version) {
  TempDir dir;
  WriteFile(dir / "changelog", changelog);
  return RunShell("out=$(" CMAKE_COMMAND " -DCHANGELOG=" + ShellQuote(dir / "changelog") +
                  " -DVERSION=" + ShellQuote(version) +
                  " -P " SOURCE_DIR
                  "/cmake/changelog_version.cmake 2>&1); status=$?; "
                  "printf %s \"$out\" | tr -s ' \\n' '  '; exit $status");
}

const char kEntryBody[] =
    "\n  * A change.\n\n -- Glimor maintainers <glimor-maintainers@example.org>  Mon, 21 Dec "
    "2026 12:00:00 +0000\n";

}  // namespace

TEST(ChangelogVersionCheck, RefusesALatestEntryForAnotherVersion) {
  const struct {
    const char* heading;
    const char* why;
  } refused[] = {
      {"glimor (0.0.1) unstable; urgency=medium\n", "a later version"},
      {"glimor (0.0) unstable; urgency=medium\n", "a prefix of the version"},
      {"glimor (0.0.0.1) unstable; urgency=medium\n", "the version as a prefix"},
      {"glimor (0.0.1-1) unstable; urgency=medium\n", "a revision of a later version"},
      {"glimor (0.0.1+b1) unstable; urgency=medium\n", "a binNMU of a later version"},
      {"glimor (0.0.0~rc1) unstable; urgency=medium\n", "a release candidate before it"},
      {"glimor (0.0.0-) unstable; urgency=medium\n", "an empty revision"},
      {"other (0.0.0) unstable; urgency=medium\n", "another package"},
      {"\nglimor (0.0.0) unstable; urgency=medium\n", "no heading on the first line"},
  };
  for (const auto& c : refused) {
    // The entry for the version follows, but it is not the latest.
    ProcessResult run = Check(std::string(c.heading) + kEntryBody +
                                  "\nglimor (0.0.0) unstable; urgency=medium\n" + kEntryBody,
                              "0.0.0");
    EXPECT_NE(run.status, 0) << c.why;
    EXPECT_NE(run.out.find("the latest entry is not for version 0.0.0"), std::string::npos)
        << c.why << ": " << run.out;
  }
}

// The upstream version alone, or with what Debian's uploads add to it.
TEST(ChangelogVersionCheck, AcceptsTheLatestEntryForTheVersion) {
  for (const char* version :
       {"0.0.0", "0.0.0-1", "0.0.0+b1", "0.0.0-1+b2", "0.0.0+nmu1", "0.0.0-0.1", "0.0.0+local~1"}) {
    ProcessResult run = Check(
        std::string("glimor (") + version + ") unstable; urgency=medium\n" + kEntryBody, "0.0.0");
    EXPECT_EQ(run.status, 0) << version << ": " << run.out;
  }
}
