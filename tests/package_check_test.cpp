// The Debian packages checked as a Debian developer would: lintian finds no
// tag, glimor has the hardening protections, and a second build from a copy
// of the checkout elsewhere, later, gives the same bytes. Runs only when
// asked for with GLIMOR_TEST_PACKAGE_CHECK=1 (as CI does): it takes a
// minute or two and needs lintian and hardening-check (devscripts).
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

#define SKIP_UNLESS_ASKED()                                                                   \
  do {                                                                                        \
    const char* asked = std::getenv("GLIMOR_TEST_PACKAGE_CHECK");                             \
    if (asked == nullptr || std::string(asked) != "1") {                                      \
      GTEST_SKIP() << "builds the packages again: set GLIMOR_TEST_PACKAGE_CHECK=1 to run it"; \
    }                                                                                         \
  } while (0)

const std::string kPackages = BUILD_DIR "/deb";

// Runs a shell command line, with SOURCE_DATE_EPOCH passed on when set.
ProcessResult Shell(const std::string& command, double timeoutSeconds = 120) {
  std::map<std::string, std::string> env;
  if (const char* epoch = std::getenv("SOURCE_DATE_EPOCH")) env["SOURCE_DATE_EPOCH"] = epoch;
  return RunShell(command, timeoutSeconds, env);
}

// The names of the .deb files in the directory.
std::set<std::string> Debs(const std::string& dir) {
  std::set<std::string> names;
  if (!fs::is_directory(dir)) return names;
  for (const auto& entry : fs::directory_iterator(dir)) {
    if (entry.path().extension() == ".deb") names.insert(entry.path().filename());
  }
  return names;
}

}  // namespace

TEST(PackageCheck, LintianFindsNoTag) {
  SKIP_UNLESS_ASKED();
  std::set<std::string> debs = Debs(kPackages);
  ASSERT_EQ(debs.size(), 2u) << "tools/package.sh made no packages in " << kPackages;
  std::string files;
  for (const std::string& deb : debs) files += " " + ShellQuote(kPackages + "/" + deb);
  // Every tag counts, down to pedantic and experimental ones; overridden
  // tags are not shown.
  ProcessResult run = Shell(
      "lintian --pedantic --display-info --display-experimental "
      "--fail-on error,warning,info,pedantic,experimental" +
          files,
      600);
  ASSERT_TRUE(run.exited) << "lintian did not finish";
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_EQ(run.out, "");
}

TEST(PackageCheck, GlimorHasTheHardeningProtections) {
  SKIP_UNLESS_ASKED();
  std::string deb = kPackages + "/" + *Debs(kPackages).begin();
  ASSERT_NE(deb.find("/glimor_"), std::string::npos) << deb;
  TempDir root;
  ASSERT_EQ(Shell("dpkg-deb -x " + ShellQuote(deb) + " " + ShellQuote(root.path())).status, 0);
  // PIE, stack protector, fortified functions, read-only relocations and
  // immediate binding. Control-flow marking is left out: Debian 12's C
  // start files carry no IBT/SHSTK property, so no program linked on it
  // gets the mark, though glimor's own objects are built with it.
  ProcessResult run =
      Shell("hardening-check --nocfprotection " + ShellQuote(root / "usr/bin/glimor"));
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_NE(run.out.find("Stack protected: yes"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("Fortify Source functions: yes"), std::string::npos) << run.out;
}

TEST(PackageCheck, SecondBuildElsewhereGivesTheSameBytes) {
  SKIP_UNLESS_ASKED();
  std::set<std::string> first = Debs(kPackages);
  ASSERT_EQ(first.size(), 2u) << "tools/package.sh made no packages in " << kPackages;
  // A copy of the checkout (its git directory included: the packages' time
  // is the last commit's) under another path, built into a directory
  // outside it.
  TempDir elsewhere;
  std::string checkout = elsewhere / "another checkout";
  std::string packages = elsewhere / "other packages";
  ASSERT_EQ(Shell("mkdir " + ShellQuote(checkout) + " && tar -C " + ShellQuote(SOURCE_DIR) +
                  " --exclude=./build --exclude='./build-*' -cf - . | tar -C " +
                  ShellQuote(checkout) + " -xf -")
                .status,
            0);
  ProcessResult build = Shell("bash " + ShellQuote(checkout + "/tools/package.sh") +
                                  " " DEB_ARCH_OPTION " " + ShellQuote(packages),
                              900);
  ASSERT_EQ(build.status, 0) << build.out << build.err;

  EXPECT_EQ(Debs(packages), first);
  for (const std::string& deb : first) {
    EXPECT_TRUE(ReadFile(kPackages + "/" + deb) == ReadFile(packages + "/" + deb))
        << deb << " differs between the two builds";
  }
}
