// The Debian packages checked as a Debian developer would, from the two
// builds of package_builds.sh (umask, path, time zone and locale differ):
// the same bytes, no lintian tag, the layout, dependencies and hardening
// asked of them, valid metadata, the changelog's date on every file, the
// product alone built without the suite, a developers' package that builds
// its examples in a clean system, and the whole suite green while they are
// installed. Runs only when asked for with GLIMOR_TEST_PACKAGE_CHECK=1 (as
// CI does); the clean system and the installation need root.
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/process.h"
#include "tests/support/sdk_consumer.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

#define SKIP_UNLESS_ASKED()                                                                    \
  do {                                                                                         \
    const char* asked = std::getenv("GLIMOR_TEST_PACKAGE_CHECK");                              \
    if (asked == nullptr || std::string(asked) != "1") {                                       \
      GTEST_SKIP() << "builds the packages: set GLIMOR_TEST_PACKAGE_CHECK=1 to run the check"; \
    }                                                                                          \
  } while (0)

const std::string kFirst = PACKAGE_CHECK_DIR "/first";
const std::string kSecond = PACKAGE_CHECK_DIR "/elsewhere/second";
const std::string kBinaryOnly = PACKAGE_CHECK_DIR "/binnmu";
const std::string kSource = PACKAGE_CHECK_DIR "/source";
const bool kCross = std::string(PACKAGE_ARCH_OPTION) != "";

// The names of the .deb files in the directory.
std::set<std::string> Debs(const std::string& dir) {
  std::set<std::string> names;
  if (!fs::is_directory(dir)) return names;
  for (const auto& entry : fs::directory_iterator(dir)) {
    if (entry.path().extension() == ".deb") names.insert(entry.path().filename());
  }
  return names;
}

// The path of a build's package of that name ("" if it made none).
std::string Deb(const std::string& package, const std::string& dir = kFirst) {
  for (const std::string& name : Debs(dir)) {
    if (name.rfind(package + "_", 0) == 0) return dir + "/" + name;
  }
  return "";
}

// Shell lines that make a fresh minimal Debian system of the machine's
// release at $system (debootstrap), with the machine's name service.
std::string CleanSystemLines() {
  const char* mirror = std::getenv("GLIMOR_DEBIAN_MIRROR");
  return ". /etc/os-release\n"
         "debootstrap --variant=minbase \"$VERSION_CODENAME\" \"$system\" " +
         ShellQuote(mirror ? mirror : "http://deb.debian.org/debian") +
         " >\"$system.log\" 2>&1 || { tail -n 20 \"$system.log\"; exit 1; }\n"
         "cp /etc/resolv.conf \"$system/etc/resolv.conf\"\n";
}

// Runs the command line; returns its exit status (non-zero when it did not exit).
int Shell(const std::string& command, double timeoutSeconds = 120) {
  ProcessResult run = RunShell(command, timeoutSeconds);
  return run.exited ? run.status : -1;
}

// From the output of `ctest --output-on-failure`: each test that did not
// pass (skipped ones passed), with how it ended and the output ctest
// printed for it (cut after 6000 characters); empty when none failed.
std::string InnerFailures(const std::string& output) {
  std::istringstream lines(output);
  std::string line, report, failed;
  bool inFailure = false;
  auto endFailure = [&] {
    if (inFailure) report += failed.substr(0, 6000) + "\n";
    inFailure = false;
  };
  while (std::getline(lines, line)) {
    size_t first = line.find_first_not_of(' ');
    std::string text = first == std::string::npos ? "" : line.substr(first);
    // A result line: "12/40 Test #7: Name .....***Failed    0.02 sec".
    size_t test = text.find(" Test ");
    bool result =
        test != std::string::npos && test > 0 && text.find_first_not_of("0123456789/") == test;
    if (result) {
      endFailure();
      size_t name = text.find(": ", test);
      size_t nameEnd = name == std::string::npos ? name : text.find(' ', name + 2);
      size_t mark = nameEnd == std::string::npos ? nameEnd : text.find("***", nameEnd);
      if (mark == std::string::npos) continue;
      std::string how = text.substr(mark + 3, text.find(' ', mark) - mark - 3);
      if (how == "Skipped") continue;
      report += text.substr(name + 2, nameEnd - name - 2) + " (" + how + "):\n";
      failed.clear();
      inFailure = true;
    } else if (text.rfind("Start ", 0) == 0 || text.find("% tests passed") != std::string::npos) {
      endFailure();
    } else if (inFailure) {
      failed += line + "\n";
    }
  }
  endFailure();
  return report;
}

}  // namespace

// The report of a failed inner run names each test that did not pass and
// keeps its messages, whatever ran around it; passing and skipped tests add
// nothing.
TEST(PackageCheck, InnerFailuresNameTheTestsAndTheirMessages) {
  const std::string output =
      "Test project /build\n"
      "    Start 1: A.Passes\n"
      "    Start 2: B.Fails\n"
      "    Start 3: C.Hangs\n"
      "1/4 Test #1: A.Passes .........................   Passed    0.03 sec\n"
      "2/4 Test #2: B.Fails ..........................***Failed    0.02 sec\n"
      "x.cpp:12: Failure\n"
      "Expected equality\n"
      "\n"
      "    Start 4: D.Skips\n"
      "3/4 Test #4: D.Skips ..........................***Skipped   0.01 sec\n"
      "tests/d.cpp:3: Skipped\n"
      "4/4 Test #3: C.Hangs ..........................***Timeout   1.01 sec\n"
      "still waiting\n"
      "\n"
      "50% tests passed, 2 tests failed out of 4\n"
      "\n"
      "The following tests FAILED:\n"
      "\t  2 - B.Fails (Failed)\n"
      "\t  3 - C.Hangs (Timeout)\n";
  EXPECT_EQ(InnerFailures(output),
            "B.Fails (Failed):\nx.cpp:12: Failure\nExpected equality\n\n\n"
            "C.Hangs (Timeout):\nstill waiting\n\n\n");
  EXPECT_EQ(InnerFailures("1/1 Test #1: A.Passes .....   Passed    0.03 sec\n"
                          "100% tests passed, 0 tests failed out of 1\n"),
            "");
}

TEST(PackageCheck, BuildsUnderOtherSettingsGiveTheSameBytes) {
  SKIP_UNLESS_ASKED();
  std::set<std::string> first = Debs(kFirst);
  std::string arch = ShellOutput("dpkg-deb -f " + ShellQuote(Deb("glimor")) + " Architecture");
  std::set<std::string> expected = {"glimor_0.0.0_" + arch + ".deb",
                                    "glimor-dbgsym_0.0.0_" + arch + ".deb",
                                    "libvelormisc-dev_0.0.0_" + arch + ".deb"};
  EXPECT_EQ(first, expected);
  EXPECT_EQ(Debs(kSecond), first);
  for (const std::string& deb : first) {
    EXPECT_TRUE(ReadFile(kFirst + "/" + deb) == ReadFile(kSecond + "/" + deb))
        << deb << " differs between the two builds";
  }
}

TEST(PackageCheck, LintianFindsNoTag) {
  SKIP_UNLESS_ASKED();
  SKIP_WITHOUT_PROGRAM("lintian");
  std::set<std::string> debs = Debs(kFirst);
  ASSERT_EQ(debs.size(), 3u) << "no packages in " << kFirst;
  std::string files;
  for (const std::string& deb : debs) files += " " + ShellQuote(kFirst + "/" + deb);
  // Every tag counts, down to pedantic and experimental ones; overridden
  // tags (each with its reason in debian/) are not shown.
  ProcessResult run = RunShell(
      "lintian --pedantic --display-info --display-experimental "
      "--fail-on error,warning,info,pedantic,experimental" +
          files + " 2>&1 | grep -v '^running with root privileges'",
      600);
  ASSERT_TRUE(run.exited) << "lintian did not finish";
  EXPECT_EQ(run.out, "");
}

// The source package, as uploaded: no lintian tag at any level either.
TEST(PackageCheck, SourcePackageHasNoLintianTag) {
  SKIP_UNLESS_ASKED();
  if (kCross) GTEST_SKIP() << "the native check makes the source package";
  SKIP_WITHOUT_PROGRAM("lintian");
  std::string dsc = ShellOutput("ls " + ShellQuote(kSource) + "/*.dsc 2>/dev/null");
  ASSERT_FALSE(dsc.empty()) << "no source package in " << kSource;
  ProcessResult run =
      RunShell("lintian -I -E --pedantic --fail-on error,warning,info,pedantic,experimental " +
                   ShellQuote(dsc) + " 2>&1 | grep -v '^running with root privileges'",
               600);
  ASSERT_TRUE(run.exited) << "lintian did not finish";
  EXPECT_EQ(run.out, "");
}

// A binary-only upload (a "+b1" entry at the changelog's top) builds from
// the same source: its packages carry that version, and the developers'
// package recommends the glimor of its own build.
TEST(PackageCheck, BinaryOnlyUploadBuilds) {
  SKIP_UNLESS_ASKED();
  if (kCross) GTEST_SKIP() << "the native check makes the binary-only upload";
  std::string glimor = Deb("glimor", kBinaryOnly);
  std::string dev = Deb("libvelormisc-dev", kBinaryOnly);
  ASSERT_FALSE(glimor.empty() || dev.empty()) << "no packages in " << kBinaryOnly;
  std::string version = ShellOutput("dpkg-deb -f " + ShellQuote(Deb("glimor")) + " Version");
  EXPECT_EQ(ShellOutput("dpkg-deb -f " + ShellQuote(glimor) + " Version"), version + "+b1");
  EXPECT_EQ(ShellOutput("dpkg-deb -f " + ShellQuote(dev) + " Version"), version + "+b1");
  EXPECT_NE(ShellOutput("dpkg-deb -f " + ShellQuote(dev) + " Recommends")
                .find("glimor (= " + version + "+b1)"),
            std::string::npos);
}

TEST(PackageCheck, GlimorHasTheHardeningProtections) {
  SKIP_UNLESS_ASKED();
  SKIP_WITHOUT_PROGRAM("hardening-check");
  TempDir root;
  ASSERT_EQ(Shell("dpkg-deb -x " + ShellQuote(Deb("glimor")) + " " + ShellQuote(root.path())), 0);
  // PIE, stack protector, fortified functions, read-only relocations and
  // immediate binding. Control-flow marking is left out: Debian 12's C
  // start files carry no IBT, shadow-stack or BTI property, so no program
  // linked on it gets the mark, though glimor's own objects are built with
  // it.
  // Later versions check branch protection apart (it is arm64's form of
  // the same marks): left out as well.
  std::string options = "--nocfprotection";
  if (ShellOutput("hardening-check --help 2>&1").find("--nobranchprotection") != std::string::npos)
    options += " --nobranchprotection";
  ProcessResult run =
      RunShell("hardening-check " + options + " " + ShellQuote(root / "usr/bin/glimor"));
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_NE(run.out.find("Stack protected: yes"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("Fortify Source functions: yes"), std::string::npos) << run.out;

  // The stack-clash and control-flow protections, from the compiler options
  // that each of glimor's compilation units records in its debug
  // information (the -dbgsym package).
  TempDir debug;
  ASSERT_EQ(
      Shell("dpkg-deb -x " + ShellQuote(Deb("glimor-dbgsym")) + " " + ShellQuote(debug.path())), 0);
  std::string producers =
      ShellText("find " + ShellQuote(debug.path()) +
                " -name '*.debug' -exec readelf --debug-dump=info {} + 2>&1 | grep DW_AT_producer");
  std::string arch = ShellOutput("dpkg-deb -f " + ShellQuote(Deb("glimor")) + " Architecture");
  const std::string controlFlow =
      arch == "arm64" ? "-mbranch-protection=standard" : "-fcf-protection";
  std::istringstream lines(producers);
  int units = 0;
  std::string lacking;  // the first unit without either
  for (std::string line; std::getline(lines, line); ++units) {
    bool both = line.find(" -fstack-clash-protection") != std::string::npos &&
                line.find(" " + controlFlow) != std::string::npos;
    if (!both && lacking.empty()) lacking = line;
  }
  EXPECT_EQ(lacking, "") << "-fstack-clash-protection and " << controlFlow;
  EXPECT_GT(units, 10) << producers;
}

TEST(PackageCheck, GlimorHasTheDebianLayoutAndDependencies) {
  SKIP_UNLESS_ASKED();
  std::string deb = Deb("glimor");
  ASSERT_FALSE(deb.empty()) << "no glimor package in " << kFirst;
  std::string contents = ShellOutput("dpkg-deb -c " + deb + " | awk '{print $6}' | tr '\\n' ' '");
  for (const char* path :
       {"./usr/bin/glimor ", "./usr/share/tcltk/velor0.0/velor.tcl ",
        "./usr/share/applications/glimor.desktop ",
        "./usr/share/metainfo/org.example.glimor.metainfo.xml ",
        "./usr/share/icons/hicolor/48x48/apps/glimor.png ", "./usr/share/man/man1/glimor.1.gz ",
        "./usr/share/doc/glimor/copyright ", "./usr/share/doc/glimor/changelog.gz ",
        "./usr/share/doc/glimor/README.md.gz ", "./usr/share/doc/glimor/INSTALL.gz "}) {
    EXPECT_NE(contents.find(path), std::string::npos) << path << " missing from " << contents;
  }
  EXPECT_EQ(contents.find("./usr/library"), std::string::npos);
  // Tcl, Tk and the C++ runtime are the system's shared libraries.
  std::string depends = ShellOutput("dpkg-deb -f " + deb + " Depends");
  for (const char* library : {"libtcl8.6", "libtk8.6", "libstdc++6"}) {
    EXPECT_NE(depends.find(library), std::string::npos) << depends;
  }

  TempDir root;
  ASSERT_EQ(Shell("dpkg-deb -x " + deb + " " + root.path()), 0);
  std::string entry = root / "usr/share/applications/glimor.desktop";
  EXPECT_EQ(Shell("desktop-file-validate " + entry), 0);
  EXPECT_NE(ReadFile(entry).find("\nExec=/usr/bin/glimor\n"), std::string::npos) << ReadFile(entry);
  EXPECT_EQ(ShellOutput("man --warnings -l " + root / "usr/share/man/man1/glimor.1.gz" +
                        " 2>&1 >/dev/null"),
            "");
  SKIP_WITHOUT_PROGRAM("appstreamcli");
  ProcessResult metainfo =
      RunShell("appstreamcli validate --no-net --pedantic " +
               ShellQuote(root / "usr/share/metainfo/org.example.glimor.metainfo.xml"));
  EXPECT_EQ(metainfo.status, 0) << metainfo.out << metainfo.err;
  // The tree as installed: the file named for the component, its desktop
  // entry and icon found.
  ProcessResult tree =
      RunShell("appstreamcli validate-tree --no-net --pedantic " + ShellQuote(root.path()));
  EXPECT_EQ(tree.status, 0) << tree.out << tree.err;
  // Its release is the package's upstream version.
  std::string version = ShellOutput("dpkg-deb -f " + deb + " Version");
  version = version.substr(0, version.find('-'));
  EXPECT_NE(ReadFile(root / "usr/share/metainfo/org.example.glimor.metainfo.xml")
                .find("<release version=\"" + version + "\""),
            std::string::npos)
      << version;
}

// Every file in the packages carries the date of the changelog's last entry
// (dpkg-buildpackage's SOURCE_DATE_EPOCH), not that of the build.
TEST(PackageCheck, FilesCarryTheChangelogsDate) {
  SKIP_UNLESS_ASKED();
  std::set<std::string> debs = Debs(kFirst);
  ASSERT_EQ(debs.size(), 3u) << "no packages in " << kFirst;
  std::string changelog = ShellQuote(kFirst + "/source/debian/changelog");
  std::string date =
      ShellOutput("date -u -d @$(dpkg-parsechangelog -l " + changelog + " -STimestamp) '+%F %T'");
  ASSERT_EQ(date.size(), 19u) << date;
  for (const std::string& name : debs) {
    std::string dates =
        ShellText("dpkg-deb --fsys-tarfile " + ShellQuote(kFirst + "/" + name) +
                  " | TZ=UTC tar -tv --full-time | awk '{print $4\" \"$5}' | sort -u");
    EXPECT_EQ(dates, date + "\n") << name;
  }
}

// A build without the suite (nocheck, as the package check's second) makes
// the product alone: glimor is the only program, and no test was configured.
TEST(PackageCheck, BuildWithoutTheSuiteMakesTheProductOnly) {
  SKIP_UNLESS_ASKED();
  std::string tree = ShellOutput("ls -d " + ShellQuote(kSecond + "/source") + "/obj-*");
  ASSERT_FALSE(tree.empty()) << "no build tree in " << kSecond << "/source";
  EXPECT_EQ(ShellText("ls " + ShellQuote(tree + "/bin")), "glimor\n");
  EXPECT_FALSE(fs::exists(tree + "/tests")) << tree;
  EXPECT_FALSE(fs::exists(tree + "/CTestTestfile.cmake")) << tree;
}

// The developers' package holds the SDK under /usr (library files in the
// multiarch directory, no internal or host header), the HTML reference, the README
// and the examples, and is enough to build the examples it holds; glimor's
// own package carries no header.
TEST(PackageCheck, DeveloperPackageBuildsTheExamples) {
  SKIP_UNLESS_ASKED();
  std::string dev = Deb("libvelormisc-dev");
  std::string glimor = Deb("glimor");
  ASSERT_FALSE(dev.empty() || glimor.empty()) << "no packages in " << kFirst;
  std::string arch = ShellOutput("dpkg-deb -f " + dev + " Architecture");
  std::string multiarch =
      ShellOutput("dpkg-architecture -a" + arch + " -qDEB_HOST_MULTIARCH 2>/dev/null");
  EXPECT_EQ(ShellOutput("dpkg-deb -f " + glimor + " Architecture"), arch);
  std::string contents = RunShell("dpkg-deb -c " + dev + " | awk '{print $6}'").out;
  std::string lib = "./usr/lib/" + multiarch;
  std::vector<std::string> files = {
      "./usr/include/velor/misc/misc.h",
      "./usr/include/velor/misc/text_string.h",
      lib + "/libvelormisc.a",
      lib + "/cmake/VelorMisc/VelorMiscConfig.cmake",
      lib + "/cmake/VelorMisc/VelorMiscConfigVersion.cmake",
      lib + "/libvelormisc_stubs.a",
      lib + "/pkgconfig/velor-misc.pc",
      lib + "/pkgconfig/velor-misc-stubs.pc",
      "./usr/share/doc/libvelormisc-dev/README.md.gz",
      "./usr/share/doc-base/libvelormisc-dev.libvelormisc-dev",
      "./usr/share/doc/libvelormisc-dev/html/index.html",
      "./usr/share/doc/libvelormisc-dev/html/classvelor_1_1misc_1_1String.html",
      "./usr/share/doc/libvelormisc-dev/examples/CMakeLists.txt",
      "./usr/share/doc/libvelormisc-dev/examples/velordemo.cpp",
      "./usr/share/doc/libvelormisc-dev/examples/library/velordemo.tcl"};
  for (const std::string& path : files) {
    EXPECT_NE(contents.find(path + "\n"), std::string::npos) << path << " missing from\n"
                                                             << contents;
  }
  EXPECT_EQ(contents.find("internal"), std::string::npos) << contents;
  EXPECT_EQ(contents.find("misc/host/"), std::string::npos) << contents;
  EXPECT_EQ(RunShell("dpkg-deb -c " + glimor).out.find("/usr/include"), std::string::npos);
  EXPECT_NE(ShellOutput("dpkg-deb -f " + dev + " Depends").find("tcl8.6-dev"), std::string::npos);
  EXPECT_EQ(ShellOutput("dpkg-deb -f " + dev + " Recommends"),
            ShellOutput("dpkg-deb -f " + glimor + " Package") +
                " (= " + ShellOutput("dpkg-deb -f " + glimor + " Version") + "), tk-dev");

  TempDir root;
  ASSERT_EQ(RunShell("dpkg-deb -x " + dev + " " + ShellQuote(root.path())).status, 0);
  ASSERT_EQ(RunShell("dpkg-deb -x " + glimor + " " + ShellQuote(root.path())).status, 0);
  EXPECT_TRUE(IsTargetProgram(root / "usr/bin/glimor"))
      << "glimor is not built for this build's target";
  std::string objects = RunShell("cd " + ShellQuote(root / ("usr/lib/" + multiarch)) +
                                 " && ar x libvelormisc.a text_string.cpp.o && echo ok")
                            .out;
  EXPECT_EQ(objects, "ok\n");
  EXPECT_TRUE(IsTargetProgram(root / ("usr/lib/" + multiarch + "/text_string.cpp.o")))
      << "the library is not built for this build's target";
  std::string log = BuildConsumer(root / "usr/share/doc/libvelormisc-dev/examples",
                                  root / "examples", root / "usr");
  ASSERT_EQ(log.rfind("FAILED", 0), std::string::npos) << log;
  ExpectToolReadsNumbers(root / "examples/read_doubles");
}

// The developers' package on a fresh minimal system (debootstrap) with only
// build-essential, cmake and what the package declares: the examples build
// with its CMake package, the tool also with its pkg-config module, and
// both read numbers.
TEST(PackageCheck, DeveloperPackageBuildsTheExamplesOnACleanSystem) {
  SKIP_UNLESS_ASKED();
  if (kCross) GTEST_SKIP() << "the arm64 packages would need an emulated arm64 system";
  if (geteuid() != 0) GTEST_SKIP() << "debootstrap and chroot need root";
  SKIP_WITHOUT_PROGRAM("debootstrap");
  std::string dev = Deb("libvelormisc-dev");
  ASSERT_FALSE(dev.empty()) << "no libvelormisc-dev package in " << kFirst;
  TempDir scratch;
  std::string system = scratch / "system";
  WriteFile(scratch / "numbers.txt", kNumbers);
  ProcessResult run =
      RunShell("set -e; system=" + ShellQuote(system) + "\n" + CleanSystemLines() + "cp " +
                   ShellQuote(dev) + " " + ShellQuote(scratch / "numbers.txt") +
                   " \"$system/tmp/\"\n"
                   "chroot \"$system\" /bin/sh -c '"
                   "set -e; export DEBIAN_FRONTEND=noninteractive; cd /tmp\n"
                   "apt-get install -y -q --no-install-recommends build-essential cmake /tmp/*.deb "
                   ">apt.log 2>&1 || { tail -n 20 apt.log; exit 1; }\n"
                   "cmake -S /usr/share/doc/libvelormisc-dev/examples -B cmake-build >/dev/null\n"
                   "cmake --build cmake-build >/dev/null\n"
                   "g++ -std=c++17 /usr/share/doc/libvelormisc-dev/examples/read_doubles.cpp "
                   "$(pkg-config --cflags --libs velor-misc) -o pkg-config-tool\n"
                   "for tool in cmake-build/read_doubles pkg-config-tool; do "
                   "./$tool /tmp numbers.txt 2>/dev/null || echo \"status $?\"; done'",
               900);
  ASSERT_TRUE(run.exited) << "did not finish in 15 minutes";
  std::string once = std::string("reading /tmp/numbers.txt\n") + kNumbersOutput + "status 2\n";
  EXPECT_EQ(run.out, once + once) << run.err;
}

// The whole suite of this build tree while glimor's packages are installed,
// in a private mount namespace whose /usr, /var and /etc are overlays that
// vanish with it (the machine's own stay untouched). There the installed
// package's own test runs too.
TEST(PackageCheck, SuitePassesWithThePackagesInstalled) {
  SKIP_UNLESS_ASKED();
  if (kCross) GTEST_SKIP() << "the arm64 packages cannot be installed here";
  if (geteuid() != 0) GTEST_SKIP() << "installing in a private mount namespace needs root";
  std::string glimor = Deb("glimor");
  std::string dev = Deb("libvelormisc-dev");
  ASSERT_FALSE(glimor.empty() || dev.empty()) << "no packages in " << kFirst;
  if (Shell("unshare -m true 2>/dev/null") != 0)
    GTEST_SKIP() << "unshare -m cannot make a mount namespace here";
  TempDir scratch;
  ProcessResult run = RunShell(
      "unshare -m /bin/sh -c '"
      "set -e; scratch=$1; shift\n"
      "mount -t tmpfs none \"$scratch\"\n"
      "for dir in usr var etc; do mkdir -p \"$scratch/$dir/upper\" \"$scratch/$dir/work\"\n"
      "  mount -t overlay overlay -o \"lowerdir=/$dir,upperdir=$scratch/$dir/upper,"
      "workdir=$scratch/$dir/work\" \"/$dir\"; done\n"
      "mkdir -p " BUILD_DIR "/Testing && mount -t tmpfs none " BUILD_DIR
      "/Testing\n"
      "dpkg -i \"$@\" >\"$scratch/dpkg.log\" 2>&1 || { cat \"$scratch/dpkg.log\"; exit 1; }\n"
      "test -f /usr/share/tcltk/velor0.0/velor.tcl\n"
      "cd " BUILD_DIR " && GLIMOR_TEST_PACKAGE_CHECK= GLIMOR_TEST_PACKAGE_INSTALL=1 " CTEST_COMMAND
      " -j 6 --output-on-failure' sh " +
          ShellQuote(scratch.path()) + " " + ShellQuote(glimor) + " " + ShellQuote(dev),
      1200);
  ASSERT_TRUE(run.exited) << "did not finish in 20 minutes";
  // The failed inner tests with their messages; before the suite ran (the
  // installation failed), the end of the output.
  std::string failures = InnerFailures(run.out);
  if (failures.empty())
    failures = run.out.substr(run.out.size() > 20000 ? run.out.size() - 20000 : 0);
  EXPECT_EQ(run.status, 0) << "inner tests that did not pass:\n" << failures << run.err;
  size_t at = run.out.find(" PackageInstall.StartsFindsItsLibraryAndRemovesCleanly ");
  ASSERT_NE(at, std::string::npos) << "the installed package's own test did not run";
  std::string line = run.out.substr(at, run.out.find('\n', at) - at);
  EXPECT_NE(line.find(" Passed "), std::string::npos) << line;
}

namespace {

// A test of debian/tests/control: its name and the packages it depends on.
struct PackageTest {
  std::string name;
  std::vector<std::string> depends;
};

// The text without the blanks around it.
std::string Trimmed(std::string text) {
  text.erase(0, text.find_first_not_of(' '));
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

// The tests of a debian/tests/control file (each stanza naming one test,
// its fields on one line each).
std::vector<PackageTest> PackageTests(const std::string& control) {
  std::vector<PackageTest> tests;
  std::string text = ReadFile(control) + "\n\n";
  PackageTest current;
  size_t at = 0;
  for (size_t end; (end = text.find('\n', at)) != std::string::npos; at = end + 1) {
    std::string line = text.substr(at, end - at);
    if (line.empty()) {
      if (!current.name.empty()) tests.push_back(current);
      current = PackageTest();
    } else if (line.rfind("Tests:", 0) == 0) {
      current.name = Trimmed(line.substr(6));
    } else if (line.rfind("Depends:", 0) == 0) {
      std::string list = line.substr(8);
      for (size_t from = 0; from <= list.size();) {
        size_t comma = std::min(list.find(',', from), list.size());
        std::string word = Trimmed(list.substr(from, comma - from));
        if (!word.empty()) current.depends.push_back(word);
        from = comma + 1;
      }
    }
  }
  return tests;
}

}  // namespace

// The autopkgtest as the archive runs it: in a fresh minimal system, each
// test of debian/tests/control with what it declares installed (this
// build's packages for glimor and libvelormisc-dev) and nothing more than
// what the tests before it installed, each ending with status 0.
TEST(PackageCheck, AutopkgtestPassesOnACleanSystem) {
  SKIP_UNLESS_ASKED();
  if (kCross) GTEST_SKIP() << "the arm64 packages would need an emulated arm64 system";
  if (geteuid() != 0) GTEST_SKIP() << "debootstrap and chroot need root";
  SKIP_WITHOUT_PROGRAM("debootstrap");
  if (Shell("unshare -m true 2>/dev/null") != 0)
    GTEST_SKIP() << "unshare -m cannot make a mount namespace here";
  const std::string glimor = Deb("glimor"), dev = Deb("libvelormisc-dev");
  ASSERT_FALSE(glimor.empty() || dev.empty()) << "no packages in " << kFirst;
  std::vector<PackageTest> tests = PackageTests(SOURCE_DIR "/debian/tests/control");
  ASSERT_EQ(tests.size(), 3u);
  TempDir scratch;
  std::string script = "set -e; system=" + ShellQuote(scratch / "system") + "\n" +
                       CleanSystemLines() + "mkdir \"$system/root/debs\"\ncp " +
                       ShellQuote(glimor) + " " + ShellQuote(dev) +
                       " \"$system/root/debs/\"\ncp -r " + ShellQuote(SOURCE_DIR "/debian/tests") +
                       " \"$system/root/tests\"\n" + "mount -t proc proc \"$system/proc\"\n";
  std::string expected;
  for (const PackageTest& test : tests) {
    std::string packages;
    for (const std::string& name : test.depends) {
      std::string deb = name == "glimor" ? glimor : name == "libvelormisc-dev" ? dev : "";
      packages += " " + (deb.empty() ? name : "/root/debs/" + fs::path(deb).filename().string());
    }
    script +=
        "status=0; chroot \"$system\" /bin/sh -c 'export DEBIAN_FRONTEND=noninteractive\n"
        "apt-get install -y -q --no-install-recommends" +
        packages +
        " >/root/apt.log 2>&1 || { tail -n 20 /root/apt.log; exit 1; }\n"
        "AUTOPKGTEST_TMP=$(mktemp -d) /root/tests/" +
        test.name +
        " >/root/test.log 2>&1 || { status=$?; cat /root/test.log; exit $status; }' "
        "|| status=$?\necho \"" +
        test.name + " status $status\"\n";
    expected += test.name + " status 0\n";
  }
  ProcessResult run = RunShell("unshare -m /bin/sh -c " + ShellQuote(script), 900);
  ASSERT_TRUE(run.exited) << "did not finish in 15 minutes";
  EXPECT_EQ(run.out, expected) << run.err;
}
