// The support library as framework engineers get it: installed into a
// prefix, consumed by out-of-tree projects (the examples and a probe
// extension), loaded into the installed glimor and into a plain tclsh.
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/glimor_run.h"
#include "tests/support/process.h"
#include "tests/support/sdk_consumer.h"
#include "tests/support/temp_dir.h"
#include "tests/support/xserver.h"

namespace fs = std::filesystem;

namespace {

// Lists the shared libraries the program loads (through the target's
// loader under an emulator).
std::string LinkedLibraries(const std::string& program) {
  if (!Emulated()) return RunShell("ldd " + ShellQuote(program)).out;
  std::string command;
  for (const std::string& word : TargetCommand(TARGET_LOADER)) command += ShellQuote(word) + " ";
  return RunShell(command + "--list " + ShellQuote(program)).out;
}

// Tcl that loads the demo and both probes from the consumers' build trees,
// prints what they see and ends with finish. A ZelAlloc block is handed to
// the interpreter to free only where the version is known (inside glimor).
std::string ExtensionScript(const std::string& examples, const std::string& probes,
                            const std::string& finish, bool interpreterFrees = true) {
  std::string script = "lappend auto_path {" + examples + "} {" + probes + "}\n" + R"tcl(
package require velordemo
package require probea
probea::append "first line\n"
package require probeb
puts "a=[probea::state]"
puts "b=[probeb::state]"
puts "log=[string map {"\n" |} [probeb::log]]"
puts "greeting=[velordemo::greeting {Ada "L" [x]}]"
puts "patchlevel=[info patchlevel]"
puts "warn=[velordemo::warn {a [b] $c "q" \} {x}}]"
puts "info=[velordemo::info {hello $world}]"
puts "gcd=[probea::gcd 12 18]"
puts "version=[probea::version]"
)tcl";
  if (interpreterFrees) script += "puts \"dynamic=[probea::dynamic {block of text}]\"\n";
  return script + "flush stdout\n" + finish + "\n";
}

// The state list of a probe: {same interp} noTk {log address} major minor kind serial.
std::string Field(const std::string& state, int index) {
  size_t start = 0;
  for (int i = 0; i < index; ++i) start = state.find(' ', start) + 1;
  return state.substr(start, state.find(' ', start) - start);
}

// Runs the script file in a tclsh of the target (by default the system's);
// an instrumented module needs the sanitizer runtime loaded first.
ProcessResult RunTclsh(const std::string& script, const std::string& tclsh = TCLSH) {
  ProcessOptions options;
  options.argv = {tclsh, script};
  options.env = BaseEnvironment();
  if (std::string(SANITIZER_FLAGS) != "") {
    options.env["LD_PRELOAD"] = ShellOutput("g++ -print-file-name=libasan.so") + " " +
                                ShellOutput("g++ -print-file-name=libubsan.so");
    options.env["ASAN_OPTIONS"] = "detect_leaks=0";
  }
  options.timeoutSeconds = 60;
  return RunProcess(options);
}

// The project text of a one-file extension consumer of the SDK.
std::string ExtensionProject(const std::string& package) {
  return "cmake_minimum_required(VERSION 3.18)\nproject(p VERSION 1.0 LANGUAGES CXX)\n"
         "find_package(VelorMisc 0.0 CONFIG REQUIRED)\nvelor_add_extension(" +
         package + " " + package + ".cpp)\n";
}

// The SDK as CTest's sdk_install and sdk_build_* tests leave it: installed
// into SDK_DIR/prefix, the examples built in SDK_DIR/examples and the probe
// extensions in SDK_DIR/probes; root holds what the tests make themselves.
class Sdk : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { root = new TempDir; }
  static void TearDownTestSuite() {
    delete root;
    root = nullptr;
  }

  static std::string Examples() { return SDK_DIR "/examples"; }
  static std::string Probes() { return SDK_DIR "/probes"; }

  // Runs the installed glimor with a script library whose start procedure
  // evaluates body, through the launcher's command words if one is given
  // and with the environment's variables added; the dialog procedures print
  // their words.
  static ProcessResult RunInGlimor(const std::string& body, const std::string& launcher = "",
                                   const std::map<std::string, std::string>& environment = {}) {
    TempDir library;
    WriteFile(library / "velor0.0/velor.tcl", R"tcl(
proc ZEL_NonFatalError {message title code} {
    puts "dialog=warning|$message|$title|$code"; return 5
}
proc ZEL_InfoDialog {message title kind} { puts "dialog=info|$message|$title|$kind"; return 6 }
proc ZEL_FatalError {message title code} { puts "dialog=fatal|$message|$title|$code"; exit $code }
set startScript [file join [file dirname [info script]] start.tcl]
proc _ZEL_StartGui {} { uplevel #0 {source $startScript} }
)tcl");
    WriteFile(library / "velor0.0/start.tcl", body);
    GlimorLaunch launch;
    if (launcher.empty()) {
      launch.binary = prefix + "/bin/glimor";
    } else {
      launch.binary = "/bin/sh";
      launch.args = {"-c", launcher + " \"$0\"", prefix + "/bin/glimor"};
    }
    launch.env["VELOR_LIBRARY"] = library.path();
    for (const auto& variable : environment) launch.env[variable.first] = variable.second;
    if (std::string(SANITIZER_FLAGS) != "") {
      // Each extension holds an interposed copy of the library's globals,
      // which AddressSanitizer registers too; level 1 still reports copies
      // whose sizes differ.
      launch.env["ASAN_OPTIONS"] += ":detect_odr_violation=1";
    }
    launch.timeoutSeconds = 60;
    launch.waitFor = "";  // the dialog procedures print instead of showing a window
    return RunGlimor(launch);
  }

  static TempDir* root;
  static const std::string prefix;
};

TempDir* Sdk::root = nullptr;
const std::string Sdk::prefix = SDK_DIR "/prefix";

}  // namespace

// CTest built both consumers with warnings as errors (and fails their
// builds on any warning in the output); here: they were configured so, and
// their products are there.
TEST_F(Sdk, ConsumersBuildWithoutWarnings) {
  for (const std::string& build : {Examples(), Probes()}) {
    std::string flags = LineValue(ReadFile(build + "/CMakeCache.txt"), "CMAKE_CXX_FLAGS:STRING");
    EXPECT_NE(flags.find("-Werror"), std::string::npos) << build << ": " << flags;
  }
  EXPECT_TRUE(fs::exists(Examples() + "/velordemo/pkgIndex.tcl"));
  EXPECT_TRUE(fs::exists(Examples() + "/read_doubles"));
  EXPECT_TRUE(fs::exists(Probes() + "/probea/libprobea.so"));
}

TEST_F(Sdk, AskingForAnIncompatibleVersionIsRefused) {
  TempDir project;
  WriteFile(project / "CMakeLists.txt",
            "cmake_minimum_required(VERSION 3.18)\nproject(p CXX)\n"
            "find_package(VelorMisc 1.0 CONFIG REQUIRED)\n");
  ProcessResult run =
      RunShell(CMAKE_COMMAND " -S " + ShellQuote(project.path()) + " -B " +
               ShellQuote(project / "build") + " -DCMAKE_PREFIX_PATH=" + ShellQuote(prefix));
  EXPECT_NE(run.status, 0);
  EXPECT_NE(run.err.find("version: 0.0.0"), std::string::npos) << run.err;
}

// find_package takes an SDK by the rule glimor loads modules by: an SDK of
// version S meets a request for R when glimor S loads what R builds (0.x:
// the same version, as far as the request gives it; from 1.0 on the same
// major version and a minor version no older, the patch not counting).
TEST(PackageVersion, RequestIsMetAsGlimorLoads) {
  struct Case {
    const char* sdk;
    const char* request;
    bool found;
  } cases[] = {
      {"0.0.0", "", true},       {"0.0.0", "0.0", true},    {"0.0.0", "0.0.0", true},
      {"0.0.0", "0.0.1", false}, {"0.0.0", "0.1", false},   {"0.0.0", "1.0", false},
      {"0.2.1", "0.2", true},    {"0.2.1", "0.2.0", false}, {"0.2.1", "0.3", false},
      {"1.2.0", "1.1", true},    {"1.2.0", "1.2", true},    {"1.2.0", "1.2.5", true},
      {"1.2.0", "1.0", true},    {"1.2.0", "1.3", false},   {"1.2.0", "2.0", false},
      {"1.2.0", "0.9", false},   {"2.0.3", "1.9", false},   {"2.0.3", "2.0.9", true},
  };
  TempDir project;
  // CMake's bracket arguments keep the paths as they are.
  auto bracket = [](const std::string& text) { return "[[" + text + "]]"; };
  std::string text = "cmake_minimum_required(VERSION 3.18)\nproject(p NONE)\ninclude(" +
                     bracket(SOURCE_DIR "/cmake/misc_version_rule.cmake") + ")\n";
  for (const Case& c : cases) {
    std::string sdk = c.sdk, dir = project / ("sdk-" + sdk);
    WriteFile(dir + "/VelorMiscConfig.cmake", "");
    text += "set(PROJECT_VERSION " + sdk + ")\nset(PROJECT_VERSION_MAJOR " + sdk.substr(0, 1) +
            ")\nset(PROJECT_VERSION_MINOR " + sdk.substr(2, 1) + ")\nset(PROJECT_VERSION_PATCH " +
            sdk.substr(4) + ")\nmisc_version_rule(" + sdk + ")\nconfigure_file(" +
            bracket(SOURCE_DIR "/cmake/VelorMiscConfigVersion.cmake.in") + " " +
            bracket(dir + "/VelorMiscConfigVersion.cmake") +
            " @ONLY)\nunset(VelorMisc_DIR CACHE)\nfind_package(VelorMisc " + c.request +
            " CONFIG QUIET PATHS " + bracket(dir) + " NO_DEFAULT_PATH)\nmessage(STATUS \"found " +
            sdk + " for '" + c.request + "'=${VelorMisc_FOUND}\")\n";
  }
  WriteFile(project / "CMakeLists.txt", text);
  ProcessResult run = RunShell(CMAKE_COMMAND " -S " + ShellQuote(project.path()) + " -B " +
                               ShellQuote(project / "build"));
  ASSERT_EQ(run.status, 0) << run.out << run.err;
  for (const Case& c : cases) {
    std::string line = std::string("-- found ") + c.sdk + " for '" + c.request +
                       "'=" + (c.found ? "1" : "0") + "\n";
    EXPECT_NE(run.out.find(line), std::string::npos) << line << run.out;
  }
}

TEST_F(Sdk, ToolRunsHeadlessWithoutTk) {
  std::string tool = Examples() + "/read_doubles";
  std::string libraries = LinkedLibraries(tool);
  EXPECT_EQ(libraries.find("libtk"), std::string::npos) << libraries;
  EXPECT_EQ(libraries.find("libX11"), std::string::npos) << libraries;
  EXPECT_NE(libraries.find("libtcl8.6"), std::string::npos) << libraries;
  ExpectToolReadsNumbers(tool);
}

TEST_F(Sdk, ToolBuildsWithThePkgConfigLine) {
  std::string tool = *root / "read_doubles_pc";
  ProcessResult build = RunShell("PKG_CONFIG_PATH=" + ShellQuote(prefix + "/" LIBDIR "/pkgconfig") +
                                 " && export PKG_CONFIG_PATH " SDK_PKG_CONFIG_LIBDIR " && " SDK_CXX
                                 " -std=c++17 -Wall -Wextra -Werror " SANITIZER_FLAGS " -o " +
                                 ShellQuote(tool) +
                                 " " SOURCE_DIR
                                 "/examples/read_doubles.cpp"
                                 " $(pkg-config --cflags --libs velor-misc) 2>&1");
  ASSERT_EQ(build.status, 0) << build.out << build.err;
  EXPECT_EQ(build.out, "");
  ExpectToolReadsNumbers(tool);
}

// Inside glimor every copy of the library binds to glimor's: the probes see
// glimor's interpreter, one message log (the first probe's line survives
// the second's loading), the version glimor recorded (a ZelAlloc block the
// interpreter frees itself), and the reports reach the dialog procedures
// word for word. The fatal report ends glimor with its code.
TEST_F(Sdk, ExtensionInGlimorSharesItsState) {
  SKIP_WITHOUT_XVFB(TestDisplay());
  ProcessResult run =
      RunInGlimor(ExtensionScript(Examples(), Probes(), "velordemo::fatal 9 {gone [now]}"));

  EXPECT_TRUE(run.exited);
  EXPECT_EQ(run.status, 9) << run.err;
  std::string a = LineValue(run.out, "a"), b = LineValue(run.out, "b");
  EXPECT_EQ(Field(a, 0), "1") << a;
  EXPECT_EQ(Field(a, 1), "0") << a;
  EXPECT_EQ(Field(a, 2), Field(b, 2)) << "two message logs: " << a << " / " << b;
  EXPECT_EQ(a, b);
  std::string patchlevel = LineValue(run.out, "patchlevel");
  EXPECT_EQ(patchlevel.rfind(Field(a, 3) + "." + Field(a, 4) + ".", 0), 0u)
      << a << " / " << patchlevel;
  EXPECT_EQ(Field(a, 5), "2") << a;
  EXPECT_EQ(LineValue(run.out, "log"), "first line|");
  EXPECT_EQ(LineValue(run.out, "dynamic"), "block of text");
  EXPECT_EQ(LineValue(run.out, "greeting"), "Hello, Ada \"L\" [x]!");
  EXPECT_EQ(LineValue(run.out, "warn"), "5");
  EXPECT_EQ(LineValue(run.out, "info"), "6");
  EXPECT_NE(run.out.find("\ndialog=warning|a [b] $c \"q\" \\} {x}||0\n"), std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("\ndialog=info|hello $world|Glimor Info|info\n"), std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("\ndialog=fatal|gone [now]||9\n"), std::string::npos) << run.out;
  EXPECT_EQ(LineValue(run.out, "gcd"), "30 6") << "the probe's own function was replaced";
  EXPECT_EQ(LineValue(run.out, "version"), "0.0.0 0.0.0");
}

// The same files in a plain tclsh: each copy has a state of its own, nothing
// set zelInterp, so reports go to standard error and the log, and the fatal
// report exits with its code.
TEST_F(Sdk, ExtensionInTclshUsesItsOwnState) {
  TempDir work;
  WriteFile(work / "test.tcl",
            ExtensionScript(Examples(), Probes(), "velordemo::fatal 7 {gone}", false));
  ProcessResult run = RunTclsh(work / "test.tcl");

  EXPECT_TRUE(run.exited);
  EXPECT_EQ(run.status, 7) << run.out << run.err;
  std::string a = LineValue(run.out, "a"), b = LineValue(run.out, "b");
  EXPECT_EQ(Field(a, 0), "0") << a;
  EXPECT_NE(Field(a, 2), Field(b, 2)) << "each module has its own log: " << a << " / " << b;
  EXPECT_EQ(LineValue(run.out, "log"), "");
  EXPECT_EQ(LineValue(run.out, "greeting"), "Hello, Ada \"L\" [x]!");
  EXPECT_EQ(LineValue(run.out, "warn"), "-1");
  EXPECT_NE(run.err.find("Inside TkMessage; zelInterp=(nil), zelInterpNoTk=0\n"),
            std::string::npos);
  EXPECT_NE(run.err.find("\nZEL_NonFatalError {a [b] $c \"q\" \\} {x}} {} 0\n"), std::string::npos)
      << run.err;
  EXPECT_NE(run.err.find("\nZEL_FatalError gone {} 7\n\nFATAL ERROR\n"), std::string::npos)
      << run.err;
  EXPECT_EQ(LineValue(run.out, "gcd"), "30 6");
}

// Extensions loaded into glimor and a normal exit: no invalid access, no
// double destruction of the shared state.
TEST_F(Sdk, ExtensionInGlimorExitsCleanlyUnderMemcheck) {
  SKIP_WITHOUT_XVFB(TestDisplay());
  if (std::string(SANITIZER_FLAGS) != "") GTEST_SKIP() << "the sanitizer build checks this itself";
  if (Emulated()) GTEST_SKIP() << "valgrind cannot run the emulated program";
  if (ShellOutput("command -v valgrind").empty()) GTEST_SKIP() << "valgrind is not installed";
  ProcessResult run =
      RunInGlimor(ExtensionScript(Examples(), Probes(), "exit 0"),
                  "valgrind --quiet --error-exitcode=99 --leak-check=no --run-libc-freeres=no");
  EXPECT_TRUE(run.exited);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(LineValue(run.out, "log"), "first line|");
}

// An extension whose copy of the library is private (hidden by
// --exclude-libs, or bound inside the module by -Bsymbolic-functions) would
// see no zelInterp and a log of its own inside glimor: glimor refuses it
// before any of its code runs, and goes on.
TEST_F(Sdk, PrivateLibraryCopyIsRefusedInGlimor) {
  SKIP_WITHOUT_XVFB(TestDisplay());
  ProcessResult run = RunInGlimor("lappend auto_path {" + Probes() + "}\n" + R"tcl(
foreach name {probex probey} {
  puts "$name=[catch {package require $name} message] $message"
  puts "$name.code=$::errorCode"
}
puts "after=[package require probea]"
exit 0
)tcl");
  EXPECT_TRUE(run.exited);
  EXPECT_EQ(run.status, 0) << run.err;
  for (const char* name : {"probex", "probey"}) {
    std::string file = Probes() + "/" + name + "/lib" + name + ".so";
    EXPECT_EQ(LineValue(run.out, name),
              "1 couldn't load file \"" + file + "\": " + file +
                  ": its copy of the Velor support library is "
                  "private (linked with -Bsymbolic, --exclude-libs or a version script that hides "
                  "the library's symbols), so it would not share glimor's interpreter, message log "
                  "and reports; link it without those options")
        << run.out;
    EXPECT_EQ(LineValue(run.out, std::string(name) + ".code"), "VELOR LOAD PRIVATE 0.0.0");
    EXPECT_EQ(run.err.find(std::string("probe ") + name + " constructed"), std::string::npos)
        << run.err;
  }
  EXPECT_EQ(LineValue(run.out, "after"), "0.0.0");
}

// An extension built with an SDK of another version (the same sources made
// as version 0.0.1) is refused by glimor with both versions named; none of
// its code runs (its static initialisation announces itself), and the right
// one still loads.
TEST_F(Sdk, ExtensionOfAnotherVersionIsRefusedInGlimor) {
  SKIP_WITHOUT_XVFB(TestDisplay());
  TempDir other;
  WriteFile(
      other / "sdk/CMakeLists.txt",
      "cmake_minimum_required(VERSION 3.18)\nproject(glimor VERSION 0.0.1 LANGUAGES C CXX)\n"
      "set(CMAKE_CXX_STANDARD 17)\ninclude(GNUInstallDirs)\nfind_package(PkgConfig REQUIRED)\n"
      "add_subdirectory(misc)\n");
  ASSERT_EQ(RunShell("cp -r " SOURCE_DIR "/misc " SOURCE_DIR "/cmake " SOURCE_DIR
                     "/examples " SOURCE_DIR "/README.md " +
                     ShellQuote(other / "sdk"))
                .status,
            0);
  ProcessResult sdk = RunShell(
      CMAKE_COMMAND " " SDK_CMAKE_ARGS " -S " + ShellQuote(other / "sdk") + " -B " +
      ShellQuote(other / "sdk-build") + " >/dev/null && " CMAKE_COMMAND " --build " +
      ShellQuote(other / "sdk-build") + " -j 4 >/dev/null && " CMAKE_COMMAND " --install " +
      ShellQuote(other / "sdk-build") + " --prefix " + ShellQuote(other / "prefix") +
      " >/dev/null");
  ASSERT_EQ(sdk.status, 0) << sdk.out << sdk.err;
  std::string log = BuildConsumer(SOURCE_DIR "/tests/sdk", other / "probes", other / "prefix");
  ASSERT_EQ(log.rfind("FAILED", 0), std::string::npos) << log;

  std::string file = other / "probes/probea/libprobea.so";
  ProcessResult run = RunInGlimor("puts \"refused=[catch {load {" + file +
                                  "} Probea} message] $message\"\n"
                                  "puts \"code=$::errorCode\"\n"
                                  "puts \"commands=[info commands probea::*]\"\n"
                                  "lappend auto_path {" +
                                  Probes() +
                                  "}\n"
                                  "puts \"after=[package require probea]\"\nexit 0\n");
  EXPECT_TRUE(run.exited);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(LineValue(run.out, "refused"),
            "1 couldn't load file \"" + file + "\": " + file +
                ": it was built with version 0.0.1 of the Velor "
                "support library, and this glimor carries version 0.0.0; rebuild it with the "
                "support library 0.0.0")
      << run.out;
  EXPECT_EQ(LineValue(run.out, "code"), "VELOR LOAD VERSION 0.0.1");
  EXPECT_EQ(LineValue(run.out, "commands"), "");
  EXPECT_EQ(LineValue(run.out, "after"), "0.0.0");
  EXPECT_EQ(run.err.find("probe probea constructed"), run.err.rfind("probe probea constructed"))
      << "the refused module ran: " << run.err;
}

// The index only loads the module, under Tcl's init name of the package
// (MyExt loads through Myext_Init); the module provides the version it was
// given, which the index states once.
TEST_F(Sdk, PackageIndexLoadsTheModuleThatProvidesTheVersion) {
  std::string index = ReadFile(Probes() + "/probec/pkgIndex.tcl");
  EXPECT_EQ(index,
            "# Tcl package index of the Velor extension MyExt.\n"
            "package ifneeded MyExt 2.5 [list load [file join $dir libprobec.so] Myext]\n");
  TempDir work;
  WriteFile(work / "test.tcl",
            "lappend auto_path {" + Probes() +
                "}\n"
                "puts \"version=[package require MyExt]\"\nputs \"gcd=[MyExt::gcd 4 6]\"\n");
  ProcessResult run = RunTclsh(work / "test.tcl");
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_EQ(LineValue(run.out, "version"), "2.5") << run.err;
  EXPECT_EQ(LineValue(run.out, "gcd"), "10 2");
}

// velordemo (compiled with -fvisibility=hidden, its Init and Unload marked
// with the export macro) unloads and loads again, in tclsh and in glimor.
TEST_F(Sdk, ExtensionUnloadsAndLoadsAgain) {
  std::string file = Examples() + "/velordemo/libvelordemo.so";
  std::string script =
      "foreach round {1 2} {\n"
      "  load {" +
      file +
      "} Velordemo\n"
      "  puts \"greeting$round=[velordemo::greeting Ada]\"\n"
      "  unload {" +
      file +
      "}\n"
      "  puts \"left$round=[info commands velordemo::*]\"\n"
      "}\nexit 0\n";
  std::vector<ProcessResult> runs;
  TempDir work;
  WriteFile(work / "test.tcl", script);
  runs.push_back(RunTclsh(work / "test.tcl"));
  if (!TestDisplay().empty()) runs.push_back(RunInGlimor(script));
  for (const ProcessResult& run : runs) {
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_EQ(LineValue(run.out, "greeting1"), "Hello, Ada!") << run.err;
    EXPECT_EQ(LineValue(run.out, "greeting2"), "Hello, Ada!") << run.err;
    EXPECT_EQ(LineValue(run.out, "left1"), "");
    EXPECT_EQ(LineValue(run.out, "left2"), "");
  }
}

// glimor checks a module whichever interpreter or thread loads it and
// however it is named: a child, a grandchild, a safe interpreter's hidden
// load, the Safe Base's package require, a worker thread of the Thread
// package, a symbolic link, a relative path and a bare name that the loader
// finds through LD_LIBRARY_PATH.
// Each load of the private copy fails with the reason, nothing of the
// module runs, and glimor goes on.
TEST_F(Sdk, EveryLoadPathIsChecked) {
  SKIP_WITHOUT_XVFB(TestDisplay());
  std::string file = Probes() + "/probex/libprobex.so";
  TempDir links;
  ProcessResult run =
      RunInGlimor("set file {" + file + "}\nset probes {" + Probes() + "}\nset examples {" +
                      Examples() + "}\nset links {" + links.path() + "}\n" + R"tcl(
proc attempt {script} { list [catch {uplevel #0 $script} message] $message $::errorCode }
interp create child
child eval {interp create grandchild}
interp create -safe safe
puts "top=[attempt [list load $file Probex]]"
puts "child=[attempt [list child eval [list load $file Probex]]]"
puts "grandchild=[attempt [list child eval [list grandchild eval [list load $file Probex]]]]"
puts "safe=[attempt [list interp invokehidden safe load $file Probex]]"
lappend auto_path $probes $examples
set base [::safe::interpCreate]
puts "safebase=[lrange [attempt [list $base eval {package require probex}]] 0 1]"
puts "safedemo=[$base eval {
    package require velordemo
    list [velordemo::greeting Ada] [info commands velordemo::*]
}]"
set link [file join $links libprobex.so]
file link -symbolic $link $file
puts "symlink=[attempt [list load $link Probex]]"
cd $probes
puts "relative=[attempt {load probex/libprobex.so Probex}]"
package require Thread
set worker [thread::create]
puts "thread=[thread::send $worker [list apply {{file} {
    list [catch {load $file Probex} message] $message $::errorCode
}} $file]]"
puts "bare=[attempt {load libprobex.so Probex}]"
exit 0
)tcl",
                  "", {{"LD_LIBRARY_PATH", Probes() + "/probex"}});
  EXPECT_TRUE(run.exited);
  EXPECT_EQ(run.status, 0) << run.err;
  const std::string reason =
      "its copy of the Velor support library is private (linked with -Bsymbolic, --exclude-libs "
      "or a version script that hides the library's symbols), so it would not share glimor's "
      "interpreter, message log and reports; link it without those options";
  for (const char* path : {"top", "child", "grandchild", "safe", "thread"}) {
    EXPECT_EQ(LineValue(run.out, path), "1 {couldn't load file \"" + file + "\": " + file + ": " +
                                            reason + "} {VELOR LOAD PRIVATE 0.0.0}")
        << path << "\n"
        << run.out;
  }
  std::string safeBase = LineValue(run.out, "safebase");
  EXPECT_EQ(safeBase.rfind("1 ", 0), 0u) << safeBase;
  EXPECT_NE(safeBase.find(reason), std::string::npos) << safeBase;
  EXPECT_EQ(LineValue(run.out, "bare"), "1 {couldn't load file \"libprobex.so\": " + file + ": " +
                                            reason + "} {VELOR LOAD PRIVATE 0.0.0}")
      << run.out;
  EXPECT_EQ(run.err.find("probe probex constructed"), std::string::npos) << run.err;
}

// A module built with the pkg-config line of the stubs variant and a plain
// compiler command, or with plain CMake and Velor::misc_stubs, carries the
// library's note as well: the ordinary build shares glimor's state, the
// private copy is refused.
TEST_F(Sdk, PkgConfigAndPlainCMakeModulesAreChecked) {
  SKIP_WITHOUT_XVFB(TestDisplay());
  std::string compile = "PKG_CONFIG_PATH=" + ShellQuote(prefix + "/" LIBDIR "/pkgconfig") +
                        " && export PKG_CONFIG_PATH " SDK_PKG_CONFIG_LIBDIR " && " SDK_CXX
                        " -std=c++17 -shared -fPIC -Wall -Wextra -Werror " SANITIZER_FLAGS
                        " '-DPACKAGE_NAME=\"probep\"' '-DPACKAGE_VERSION=\"1.0\"'"
                        " -DPROBE_INIT=Probep_Init " SOURCE_DIR "/tests/sdk/probe.cpp " SOURCE_DIR
                        "/tests/sdk/own_gcd.cpp $(pkg-config --cflags --libs velor-misc-stubs)";
  std::string good = *root / "libprobep.so", bad = *root / "libprobepx.so";
  for (const std::string& command :
       {compile + " -o " + ShellQuote(good), compile + " -Wl,--exclude-libs,ALL -o " + bad}) {
    ProcessResult build = RunShell(command + " 2>&1");
    ASSERT_EQ(build.status, 0) << command << "\n" << build.out;
    EXPECT_EQ(build.out, "");
  }
  ProcessResult run = RunInGlimor("set modules [list {" + good + "} Probep probep {" + Probes() +
                                  "/libprobeq.so} Probeq probeq {" + bad + "} Probep probepx {" +
                                  Probes() + "/libprobeqx.so} Probeqx probeqx]\n" + R"tcl(
foreach {file prefix name} $modules {
  if {[catch {load $file $prefix} message]} {
    puts "$name=refused $::errorCode"
  } else {
    puts "$name=[lindex [${name}::state] 0]"
  }
}
exit 0
)tcl");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(LineValue(run.out, "probep"), "1") << run.out << run.err;
  EXPECT_EQ(LineValue(run.out, "probeq"), "1") << run.out << run.err;
  EXPECT_EQ(LineValue(run.out, "probepx"), "refused VELOR LOAD PRIVATE 0.0.0") << run.out;
  EXPECT_EQ(LineValue(run.out, "probeqx"), "refused VELOR LOAD PRIVATE 0.0.0") << run.out;
}

// Nothing in a module makes it process-unique, so unload releases it: a
// module rebuilt after unload runs its new code when loaded again.
TEST_F(Sdk, UnloadedModuleRebuiltRunsItsNewCode) {
  for (const std::string& module :
       {Examples() + "/velordemo/libvelordemo.so", Probes() + "/probea/libprobea.so"}) {
    ProcessResult symbols = RunShell("readelf -sW " + ShellQuote(module));
    ASSERT_EQ(symbols.status, 0) << symbols.err;
    EXPECT_EQ(symbols.out.find("UNIQUE"), std::string::npos) << module << "\n" << symbols.out;
  }
  TempDir project;
  WriteFile(project / "CMakeLists.txt", ExtensionProject("reload"));
  WriteFile(project / "word.h", "#define WORD \"one\"\n");
  WriteFile(project / "reload.cpp", R"cpp(
#include "misc/misc.h"
#include "word.h"
    namespace {
    int Say(ClientData, Tcl_Interp* interp, int, Tcl_Obj* const[]) {
      ReportInfo("%s", WORD);
      Tcl_SetObjResult(interp, Tcl_NewStringObj(WORD, -1));
      return TCL_OK;
    }
    }  // namespace
    VELOR_EXTENSION_EXPORT int Reload_Init(Tcl_Interp* interp) {
      if (Tcl_InitStubs(interp, "8.6", 0) == nullptr) return TCL_ERROR;
      Tcl_CreateObjCommand(interp, "reload::say", Say, nullptr, nullptr);
      return TCL_OK;
    }
    VELOR_EXTENSION_EXPORT int Reload_Unload(Tcl_Interp* interp, int /*flags*/) {
      Tcl_DeleteCommand(interp, "reload::say");
      return TCL_OK;
    }
  )cpp");
  std::string log = BuildConsumer(project.path(), project / "build", prefix);
  ASSERT_EQ(log.rfind("FAILED", 0), std::string::npos) << log;
  std::string file = project / "build/reload/libreload.so";
  WriteFile(project / "test.tcl",
            "set file {" + file + "}\nset rebuild {" + ShellQuote(project / "word.h") + " && " +
                CMAKE_COMMAND " --build " + ShellQuote(project / "build") + " >/dev/null}\n" +
                R"tcl(
load $file Reload
puts "first=[reload::say]"
unload $file
exec sh -c "echo '#define WORD \"two\"' > $rebuild"
load $file Reload
puts "second=[reload::say]"
)tcl");
  ProcessResult run = RunTclsh(project / "test.tcl");
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_EQ(LineValue(run.out, "first"), "one") << run.err;
  EXPECT_EQ(LineValue(run.out, "second"), "two") << run.err;
}

// A module compiled by g++ without -fno-gnu-unique (the pkg-config line
// without it) holds a process-unique symbol and stays mapped after unload,
// so a rebuilt file would run its old code: glimor's unload says so and
// names the flag; Tcl's own part of the unload (the Unload procedure) ran.
TEST_F(Sdk, UnloadOfAModuleThatStaysMappedFails) {
  SKIP_WITHOUT_XVFB(TestDisplay());
  if (std::string(SDK_CXX).find("g++") == std::string::npos) GTEST_SKIP() << "not g++";
  TempDir work;
  WriteFile(work / "sticky.cpp", R"cpp(
#include "misc/misc.h"
    inline int& Calls() {
      static int calls = 0;
      return calls;
    }
    namespace {
    int Count(ClientData, Tcl_Interp* interp, int, Tcl_Obj* const[]) {
      Tcl_SetObjResult(interp, Tcl_NewIntObj(++Calls()));
      return TCL_OK;
    }
    }  // namespace
    VELOR_EXTENSION_EXPORT int Sticky_Init(Tcl_Interp* interp) {
      if (Tcl_InitStubs(interp, "8.6", 0) == nullptr) return TCL_ERROR;
      Tcl_CreateObjCommand(interp, "sticky::count", Count, nullptr, nullptr);
      return TCL_OK;
    }
    VELOR_EXTENSION_EXPORT int Sticky_Unload(Tcl_Interp* interp, int) {
      Tcl_DeleteCommand(interp, "sticky::count");
      return TCL_OK;
    }
  )cpp");
  std::string module = work / "libsticky.so";
  ProcessResult build = RunShell("PKG_CONFIG_PATH=" + ShellQuote(prefix + "/" LIBDIR "/pkgconfig") +
                                 " && export PKG_CONFIG_PATH " SDK_PKG_CONFIG_LIBDIR " && " SDK_CXX
                                 " -std=c++17 -shared -fPIC " SANITIZER_FLAGS " " +
                                 ShellQuote(work / "sticky.cpp") +
                                 " $(pkg-config --cflags --libs velor-misc-stubs) -o " +
                                 ShellQuote(module) + " 2>&1");
  ASSERT_EQ(build.status, 0) << build.out;
  ASSERT_NE(RunShell("readelf -sW " + ShellQuote(module)).out.find("UNIQUE"), std::string::npos)
      << "the compiler made no process-unique symbol";
  ProcessResult run = RunInGlimor("set file {" + module + "}\nset demo {" + Examples() +
                                  "/velordemo/libvelordemo.so}\n" + R"tcl(
load $file Sticky
puts "count=[sticky::count]"
puts "unload=[catch {unload $file} message] $message"
puts "code=$::errorCode"
puts "left=[info commands sticky::*]"
load $demo Velordemo
puts "demo=[catch {unload $demo} message] $message"
exit 0
)tcl");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(LineValue(run.out, "count"), "1");
  std::string unload = LineValue(run.out, "unload");
  EXPECT_EQ(unload.rfind("1 file \"" + module + "\" stays mapped after unload", 0), 0u) << unload;
  EXPECT_NE(unload.find("compile it with -fno-gnu-unique"), std::string::npos) << unload;
  EXPECT_EQ(LineValue(run.out, "code"), "VELOR UNLOAD MAPPED");
  EXPECT_EQ(LineValue(run.out, "left"), "");
  EXPECT_EQ(LineValue(run.out, "demo"), "0 ") << run.out;
}

// A worker thread's report is handed to the main thread, whose dialog
// procedure shows it, and the worker gets the dialog's answer; a fatal
// report's dialog ends glimor there.
TEST_F(Sdk, WorkerThreadReportReachesTheMainThreadsDialog) {
  SKIP_WITHOUT_XVFB(TestDisplay());
  ProcessResult run = RunInGlimor("set examples {" + Examples() + "}\n" + R"tcl(
package require Thread
set worker [thread::create]
thread::send $worker [list lappend auto_path $examples]
thread::send -async $worker {
    package require velordemo
    velordemo::warn {from the worker}
} answer
vwait answer
puts "answer=$answer"
flush stdout
thread::send -async $worker {velordemo::fatal 7 {the worker gives up}}
vwait forever
)tcl");
  EXPECT_TRUE(run.exited);
  EXPECT_EQ(run.status, 7) << "ZEL_FatalError's exit, on the main thread\n" << run.err;
  EXPECT_NE(run.out.find("dialog=warning|from the worker||0\nanswer=5\n"
                         "dialog=fatal|the worker gives up||7\n"),
            std::string::npos)
      << run.out << run.err;
}

// A synchronous thread::send to a worker that reports holds the main
// thread, which then cannot show the report: after the bounded wait the
// report ends as one without Tk (text on standard error, -1) and glimor
// goes on; the dialog never shows it later.
TEST_F(Sdk, WorkerReportDuringASynchronousSendEnds) {
  SKIP_WITHOUT_XVFB(TestDisplay());
  ProcessResult run = RunInGlimor("set examples {" + Examples() + "}\n" + R"tcl(
package require Thread
set worker [thread::create]
thread::send $worker [list lappend auto_path $examples]
puts "answer=[thread::send $worker {
    package require velordemo
    velordemo::warn {while the main thread waits}
}]"
update
exit 0
)tcl");
  EXPECT_TRUE(run.exited);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(LineValue(run.out, "answer"), "-1") << run.out << run.err;
  EXPECT_EQ(run.out.find("dialog="), std::string::npos) << run.out;
  EXPECT_NE(run.err.find("\nwhile the main thread waits\n"), std::string::npos) << run.err;
}

// The example widget extension, built with Tk's stubs, makes its widget in
// glimor and in wish.
TEST_F(Sdk, TkWidgetExtensionLoadsIntoGlimorAndWish) {
  SKIP_WITHOUT_XVFB(TestDisplay());
  std::string file = Examples() + "/velorswatch/libvelorswatch.so";
  ASSERT_TRUE(fs::exists(file));
  std::string script = "load {" + file + "} Velorswatch\n" + R"tcl(
velorswatch::swatch .s -color red
pack .s
update
puts "swatch=[winfo class .s] [winfo reqwidth .s]x[winfo reqheight .s] [winfo ismapped .s] [.s color]"
puts "blue=[.s color blue]"
puts "bad=[catch {.s color nosuchcolor}]"
puts "badmessage=[catch {velorswatch::swatch .t -color nosuch} message] $message $::errorCode"
destroy .s
puts "gone=[info commands .s]"
exit 0
)tcl";
  std::vector<ProcessResult> runs;
  runs.push_back(RunInGlimor(script));
  TempDir work;
  WriteFile(work / "test.tcl", script);
  ProcessOptions wish;
  wish.argv = {"wish8.6", work / "test.tcl"};
  wish.env = BaseEnvironment();
  wish.env["DISPLAY"] = TestDisplay();
  wish.timeoutSeconds = 60;
  if (!Emulated() && std::string(SANITIZER_FLAGS).empty()) runs.push_back(RunProcess(wish));
  for (const ProcessResult& run : runs) {
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_EQ(LineValue(run.out, "swatch"), "VelorSwatch 40x20 1 red") << run.err;
    EXPECT_EQ(LineValue(run.out, "blue"), "blue");
    EXPECT_EQ(LineValue(run.out, "bad"), "1");
    // The widget's report on its way out leaves Tk's error as Tk made it.
    EXPECT_EQ(LineValue(run.out, "badmessage"),
              "1 unknown color name \"nosuch\" TK LOOKUP COLOR nosuch");
    EXPECT_EQ(LineValue(run.out, "gone"), "");
  }
}

// Every installed header compiles on its own, found with -I as pkg-config
// gives it, under g++ and clang with strict warnings.
TEST_F(Sdk, EveryHeaderCompilesAloneWithStrictWarnings) {
  std::vector<std::string> compilers = {SDK_CXX};
  if (!Emulated() && !ShellOutput("command -v clang++").empty()) compilers.push_back("clang++");
  std::string includes =
      ShellOutput("PKG_CONFIG_PATH=" + ShellQuote(prefix + "/" LIBDIR "/pkgconfig") +
                  " " SDK_PKG_CONFIG_LIBDIR " pkg-config --cflags velor-misc");
  ASSERT_NE(includes.find("-I"), std::string::npos) << includes;
  int headers = 0;
  for (const auto& entry : fs::directory_iterator(prefix + "/include/velor/misc")) {
    ++headers;
    for (const std::string& compiler : compilers) {
      std::string name = entry.path().filename().string();
      ProcessResult run = RunShell("echo '#include \"misc/" + name + "\"' | " + compiler +
                                   " -std=c++17 -x c++ -fsyntax-only -Wall -Wextra -Wpedantic "
                                   "-Wshadow -Wconversion -Werror " +
                                   includes + " - 2>&1");
      EXPECT_EQ(run.status, 0) << compiler << " " << name << "\n" << run.out;
    }
  }
  EXPECT_GT(headers, 20);
}

// With a multi-config generator Tcl reads the index of every configuration
// directory: the package loads from the configuration that is built,
// whichever directory Tcl reads last.
TEST_F(Sdk, MultiConfigBuildsPackageLoads) {
  if (ShellOutput("command -v ninja").empty()) GTEST_SKIP() << "ninja is not installed";
  TempDir project;
  WriteFile(project / "CMakeLists.txt", ExtensionProject("multi"));
  WriteFile(project / "multi.cpp",
            "#include \"misc/misc.h\"\n"
            "VELOR_EXTENSION_EXPORT int Multi_Init(Tcl_Interp* interp) {\n"
            "  if (Tcl_InitStubs(interp, \"8.6\", 0) == nullptr) return TCL_ERROR;\n"
            "  return Tcl_PkgProvide(interp, PACKAGE_NAME, PACKAGE_VERSION);\n}\n");
  std::string build = project / "build";
  ProcessResult configure = RunShell(
      CMAKE_COMMAND " " SDK_CMAKE_ARGS " -G 'Ninja Multi-Config' -S " + ShellQuote(project.path()) +
      " -B " + ShellQuote(build) + " -DCMAKE_PREFIX_PATH=" + ShellQuote(prefix) + " 2>&1");
  ASSERT_EQ(configure.status, 0) << configure.out;
  WriteFile(project / "test.tcl",
            "lappend auto_path {" + build +
                "/multi}\n"
                "puts \"version=[package require multi]\"\n"
                "puts \"loaded=[file tail [file dirname [lindex [info loaded] 0 0]]]\"\n");
  // One configuration built at a time, the others' files removed.
  for (const char* config : {"Release", "Debug"}) {
    RunShell("rm -rf " + ShellQuote(build) + "/multi/*");
    ProcessResult made =
        RunShell(CMAKE_COMMAND " --build " + ShellQuote(build) + " --config " + config + " 2>&1");
    ASSERT_EQ(made.status, 0) << made.out;
    ProcessResult run = RunTclsh(project / "test.tcl");
    EXPECT_EQ(run.status, 0) << config << "\n" << run.out << run.err;
    EXPECT_EQ(LineValue(run.out, "version"), "1.0") << config << "\n" << run.err;
    EXPECT_EQ(LineValue(run.out, "loaded"), config) << run.out;
  }
}

// A tool made a host of extensions (velor_extension_host) shares its
// message log with the extension it loads; linked with the library alone,
// the extension keeps a log of its own.
TEST_F(Sdk, ExtensionHostSharesItsLogWithTheExtension) {
  std::string module = Probes() + "/probea/libprobea.so";
  struct Case {
    const char* tool;
    const char* log;
  } cases[] = {
      {"host_shared", "from the tool;from the extension;"},
      {"host_plain", "from the tool;"},
  };
  for (const Case& c : cases) {
    ProcessOptions options;
    options.argv = {Probes() + "/" + c.tool, module, "Probea"};
    options.env = BaseEnvironment();
    if (std::string(SANITIZER_FLAGS) != "") {
      // The extension's copy of the library's globals, which the tool
      // exports too (see RunInGlimor).
      options.env["ASAN_OPTIONS"] += ":detect_odr_violation=1";
    }
    options.timeoutSeconds = 60;
    ProcessResult run = RunProcess(options);
    EXPECT_EQ(run.status, 0) << c.tool << "\n" << run.err;
    EXPECT_EQ(LineValue(run.out, "log"), c.log) << c.tool;
  }
}

// The developers' documentation is the SDK guide (not the project's
// README), and the HTML reference opens with it.
TEST_F(Sdk, GuideAndReferenceMainPageAreInstalled) {
  std::string doc = prefix + "/share/doc/libvelormisc-dev";
  std::string guide = ReadFile(doc + "/README.md");
  EXPECT_EQ(guide.rfind("# The Velor support library SDK\n", 0), 0u) << guide.substr(0, 200);
  EXPECT_EQ(guide.find("qemu"), std::string::npos) << "the project's README";
  for (const char* topic : {"velor_add_extension", "velor-misc-stubs", "Tk_InitStubs",
                            "VELOR LOAD PRIVATE 0.0.0", "unload", "2 GiB", "thread"}) {
    EXPECT_NE(guide.find(topic), std::string::npos) << topic;
  }
  if (!fs::exists(doc + "/html/index.html")) GTEST_SKIP() << "no Doxygen: no HTML reference";
  std::string index = ReadFile(doc + "/html/index.html");
  EXPECT_NE(index.find("velor_add_extension"), std::string::npos) << index.substr(0, 2000);
  // The names the guide mentions are links into the reference.
  for (const char* name :
       {"velor::misc::ReportWarning()", "velor::misc::ReportInfo()", "velor::misc::ZelAlloc()",
        "velor::misc::ZelFree()", "velor::misc::GetMessageLog()",
        "velor::misc::ParseFortranDoubleChecked()", "velor::misc::CreateStandaloneInterp()",
        "zelInterp", "zelInterpVersion"}) {
    EXPECT_NE(index.find(std::string(">") + name + "</a>"), std::string::npos) << name;
  }
}

namespace {

// The code blocks of a Markdown text (lines indented by four blanks after a
// blank line), without their indentation.
std::vector<std::string> CodeBlocks(const std::string& text) {
  std::vector<std::string> blocks;
  std::istringstream lines(text);
  std::string block;
  bool afterBlank = true, inBlock = false;
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("    ", 0) == 0 && (inBlock || afterBlank)) {
      block += line.substr(4) + "\n";
      inBlock = true;
    } else if (line.empty() && inBlock) {
      block += "\n";
    } else if (!line.empty()) {
      if (inBlock) blocks.push_back(block.substr(0, block.find_last_not_of('\n') + 1) + "\n");
      block.clear();
      inBlock = false;
    }
    afterBlank = line.empty();
  }
  if (inBlock) blocks.push_back(block.substr(0, block.find_last_not_of('\n') + 1) + "\n");
  return blocks;
}

// The one block of the guide that holds every one of the texts.
std::string GuideBlock(const std::vector<std::string>& blocks,
                       const std::vector<std::string>& texts) {
  std::string found;
  int count = 0;
  for (const std::string& block : blocks) {
    bool all = true;
    for (const std::string& text : texts) all = all && block.find(text) != std::string::npos;
    if (all) {
      found = block;
      ++count;
    }
  }
  EXPECT_EQ(count, 1) << "blocks holding " << texts[0];
  return found;
}

}  // namespace

// Each route the installed guide shows, built from the guide's own text:
// its tool.cpp and demo.cpp with its CMake lines (velor_add_extension,
// plain CMake) and its compiler lines (pkg-config, the compiler of the
// target in place of g++), warnings as errors. Each tool prints its log,
// each module loads into tclsh and answers.
TEST_F(Sdk, EveryRouteOfTheGuideBuildsFromItsText) {
  std::vector<std::string> blocks =
      CodeBlocks(ReadFile(prefix + "/share/doc/libvelormisc-dev/README.md"));
  std::string tool = GuideBlock(blocks, {"int main(", "CreateStandaloneInterp"});
  std::string demo = GuideBlock(blocks, {"#include", "Demo_Init", "Demo_Unload"});
  const std::string header =
      "cmake_minimum_required(VERSION 3.18)\nproject(demo VERSION 1.0 LANGUAGES CXX)\n";
  const std::string pkgConfig = "PKG_CONFIG_PATH=" + ShellQuote(prefix + "/" LIBDIR "/pkgconfig") +
                                " && export PKG_CONFIG_PATH " SDK_PKG_CONFIG_LIBDIR " && ";
  struct Route {
    const char* name;
    std::vector<std::string> marks;  // texts that find the route's block
    bool cmake;                      // a CMakeLists.txt, else a shell line
    const char* product;             // the tool or the module, in the build
  } routes[] = {
      {"tool-cmake", {"add_executable(tool tool.cpp)"}, true, "build/tool"},
      {"tool-pkg-config", {"tool.cpp $(pkg-config"}, false, "tool"},
      {"velor_add_extension",
       {"velor_add_extension(demo demo.cpp)\n"},
       true,
       "build/demo/libdemo.so"},
      {"plain-cmake", {"add_library(demo MODULE demo.cpp)"}, true, "build/libdemo.so"},
      {"pkg-config", {"demo.cpp $(pkg-config"}, false, "libdemo.so"},
  };
  for (const Route& route : routes) {
    SCOPED_TRACE(route.name);
    std::string text = GuideBlock(blocks, route.marks);
    TempDir work;
    WriteFile(work / "tool.cpp", tool);
    WriteFile(work / "demo.cpp", demo);
    if (route.cmake) {
      WriteFile(work / "CMakeLists.txt", header + text);
      std::string log = BuildConsumer(work.path(), work / "build", prefix);
      ASSERT_EQ(log.rfind("FAILED", 0), std::string::npos) << text << log;
    } else {
      ASSERT_EQ(text.rfind("g++ ", 0), 0u) << text;
      std::string line = SDK_CXX " -Wall -Wextra -Werror " SANITIZER_FLAGS + text.substr(3);
      ProcessResult build = RunShell("cd " + ShellQuote(work.path()) + " && " + pkgConfig +
                                     line.substr(0, line.size() - 1) + " 2>&1");
      ASSERT_EQ(build.status, 0) << line << build.out;
      EXPECT_EQ(build.out, "");
    }
    std::string product = work / route.product;
    if (std::string(route.name).rfind("tool", 0) == 0) {
      ProcessOptions options;
      options.argv = {product};
      options.env = BaseEnvironment();
      ProcessResult run = RunProcess(options);
      EXPECT_EQ(run.status, 0) << run.err;
      EXPECT_NE(run.err.find("\nZEL_NonFatalError {kept in the message log} {} 0\n"),
                std::string::npos)
          << run.err;
      continue;
    }
    WriteFile(work / "test.tcl", "load {" + product +
                                     "} Demo\nputs \"hello=[demo::hello]\"\n"
                                     "puts \"version=[package present demo]\"\n"
                                     "unload {" +
                                     product + "}\nputs \"left=[info commands demo::*]\"\n");
    ProcessResult run = RunTclsh(work / "test.tcl");
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_EQ(LineValue(run.out, "hello"), "hello from demo") << run.err;
    EXPECT_EQ(LineValue(run.out, "version"), "1.0");
    EXPECT_EQ(LineValue(run.out, "left"), "");
  }
}

// The build tree is an SDK as it stands: the examples build against it
// through CMAKE_PREFIX_PATH=<build> and through VelorMisc_DIR=<build>/misc,
// and the example tool through the build tree's pkg-config module; what
// they make works.
TEST_F(Sdk, BuildTreeIsAnSdk) {
  TempDir work;
  std::string log = BuildConsumer(SOURCE_DIR "/examples", work / "by-prefix", BUILD_DIR);
  ASSERT_EQ(log.rfind("FAILED", 0), std::string::npos) << log;
  ExpectToolReadsNumbers(work / "by-prefix/read_doubles");
  EXPECT_NE(ReadFile(work / "by-prefix/CMakeCache.txt").find("VelorMisc_DIR:PATH=" BUILD_DIR),
            std::string::npos);

  ProcessResult byDir = RunShell(
      CMAKE_COMMAND " " SDK_CMAKE_ARGS " -S " SOURCE_DIR "/examples -B " +
      ShellQuote(work / "by-dir") +
      " -DVelorMisc_DIR=" BUILD_DIR
      "/misc '-DCMAKE_CXX_FLAGS=-Wall -Wextra -Werror' >/dev/null && " CMAKE_COMMAND " --build " +
      ShellQuote(work / "by-dir") + " 2>&1");
  ASSERT_EQ(byDir.status, 0) << byDir.out << byDir.err;
  WriteFile(work / "test.tcl", "lappend auto_path {" + work / "by-dir" +
                                   "}\npackage require velordemo\n"
                                   "puts \"greeting=[velordemo::greeting Ada]\"\n");
  ProcessResult run = RunTclsh(work / "test.tcl");
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_EQ(LineValue(run.out, "greeting"), "Hello, Ada!") << run.err;

  std::string tool = work / "read_doubles_pc";
  ProcessResult build = RunShell("PKG_CONFIG_PATH=" BUILD_DIR
                                 "/misc/pkgconfig && export "
                                 "PKG_CONFIG_PATH " SDK_PKG_CONFIG_LIBDIR " && " SDK_CXX
                                 " -std=c++17 -Wall -Wextra -Werror " SANITIZER_FLAGS " -o " +
                                 ShellQuote(tool) +
                                 " " SOURCE_DIR
                                 "/examples/read_doubles.cpp"
                                 " $(pkg-config --cflags --libs velor-misc) 2>&1");
  ASSERT_EQ(build.status, 0) << build.out;
  ExpectToolReadsNumbers(tool);
}

// The tree added to another project with add_subdirectory: it configures
// without touching the outer project's settings (no tests of its own, its
// install prefix and build type left alone), its debian/changelog is the
// one checked, and the outer project links Velor::misc and makes an
// extension with velor_add_extension.
TEST_F(Sdk, TreeWorksAsASubproject) {
  TempDir outer;
  WriteFile(outer / "CMakeLists.txt",
            "cmake_minimum_required(VERSION 3.18)\nproject(outer VERSION 2.0 LANGUAGES C CXX)\n"
            "enable_testing()\nadd_subdirectory([[" SOURCE_DIR
            "]] glimor)\n"
            "add_executable(tool tool.cpp)\ntarget_link_libraries(tool PRIVATE Velor::misc)\n"
            "velor_add_extension(demo demo.cpp)\n");
  WriteFile(
      outer / "tool.cpp",
      "#include \"misc/misc.h\"\nint main() { return LibraryVersion()[0] == '0' ? 0 : 1; }\n");
  WriteFile(outer / "demo.cpp",
            "#include \"misc/misc.h\"\n"
            "VELOR_EXTENSION_EXPORT int Demo_Init(Tcl_Interp* interp) {\n"
            "  if (Tcl_InitStubs(interp, \"8.6\", 0) == nullptr) return TCL_ERROR;\n"
            "  return Tcl_PkgProvide(interp, PACKAGE_NAME, PACKAGE_VERSION);\n}\n");
  std::string build = outer / "build";
  ProcessResult configure =
      RunShell(CMAKE_COMMAND " " SDK_CMAKE_ARGS " -S " + ShellQuote(outer.path()) + " -B " +
               ShellQuote(build) + " 2>&1 && " CMAKE_COMMAND " --build " + ShellQuote(build) +
               " -j 4 --target tool demo 2>&1");
  ASSERT_EQ(configure.status, 0) << configure.out;
  std::string cache = ReadFile(build + "/CMakeCache.txt");
  EXPECT_EQ(cache.find("CMAKE_INSTALL_PREFIX:PATH=/usr/local/velor"), std::string::npos);
  EXPECT_EQ(cache.find("CMAKE_BUILD_TYPE:STRING=RelWithDebInfo"), std::string::npos);
  EXPECT_EQ(cache.find("BUILD_TESTING"), std::string::npos);
  EXPECT_FALSE(fs::exists(build + "/glimor/tests"));
  ProcessResult tests = RunShell("cd " + ShellQuote(build) + " && ctest -N");
  EXPECT_NE(tests.out.find("Total Tests: 0"), std::string::npos) << tests.out;

  ProcessOptions options;
  options.argv = {build + "/tool"};
  options.env = BaseEnvironment();
  EXPECT_EQ(RunProcess(options).status, 0);
  WriteFile(outer / "test.tcl",
            "lappend auto_path {" + build + "}\nputs \"version=[package require demo]\"\n");
  ProcessResult run = RunTclsh(outer / "test.tcl");
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_EQ(LineValue(run.out, "version"), "2.0") << run.err;
}

// Extensions use Tcl's stubs, so they work in a tclsh that links Tcl
// statically and exports none of its symbols (two Tcl libraries in one
// process would abort at once); they link no libtcl of their own.
TEST_F(Sdk, ExtensionRunsInAStaticallyLinkedTclsh) {
  EXPECT_EQ(LinkedLibraries(Examples() + "/velordemo/libvelordemo.so").find("libtcl"),
            std::string::npos);
  std::string tclsh = *root / "static_tclsh";
  ProcessResult build =
      RunShell(SDK_CXX " -o " + ShellQuote(tclsh) +
               " " SOURCE_DIR
               "/tests/support/target_tclsh.cpp "
               "-I/usr/include/tcl8.6 " TCL_STATIC_LIBRARY " -lz -lm -ldl -lpthread 2>&1");
  ASSERT_EQ(build.status, 0) << build.out;
  EXPECT_EQ(LinkedLibraries(tclsh).find("libtcl"), std::string::npos);
  TempDir work;
  WriteFile(work / "test.tcl",
            ExtensionScript(Examples(), Probes(), "velordemo::fatal 7 {gone}", false));
  ProcessResult run = RunTclsh(work / "test.tcl", tclsh);
  EXPECT_TRUE(run.exited);
  EXPECT_EQ(run.status, 7) << run.out << run.err;
  EXPECT_EQ(LineValue(run.out, "greeting"), "Hello, Ada \"L\" [x]!") << run.err;
  EXPECT_EQ(LineValue(run.out, "gcd"), "30 6");
  EXPECT_NE(run.err.find("\nZEL_NonFatalError {a [b] $c \"q\" \\} {x}} {} 0\n"), std::string::npos)
      << run.err;
}

// A module that calls a function nobody defines is a link error, not a
// load error.
TEST_F(Sdk, UndefinedSymbolFailsAtLinkTime) {
  TempDir project;
  WriteFile(project / "CMakeLists.txt", ExtensionProject("broken"));
  WriteFile(
      project / "broken.cpp",
      "#include \"misc/misc.h\"\nint NobodyDefinesThis();\n"
      "VELOR_EXTENSION_EXPORT int Broken_Init(Tcl_Interp*) { return NobodyDefinesThis(); }\n");
  std::string log = BuildConsumer(project.path(), project / "build", prefix);
  EXPECT_EQ(log.rfind("FAILED", 0), 0u) << log;
  EXPECT_NE(log.find("NobodyDefinesThis"), std::string::npos) << log;
  EXPECT_FALSE(fs::exists(project / "build/broken/libbroken.so"));
}

// A script library without the dialog procedures: each report's text still
// reaches standard error (after the trace lines) and the message log; the
// reporter gets 0, and a fatal report still ends glimor.
TEST_F(Sdk, ReportsReachStandardErrorWithoutDialogProcedures) {
  SKIP_WITHOUT_XVFB(TestDisplay());
  ProcessResult run = RunInGlimor(
      "rename ZEL_NonFatalError {}\nrename ZEL_InfoDialog {}\n"
      "rename ZEL_FatalError {}\nlappend auto_path {" +
      Examples() + "} {" + Probes() +
      "}\npackage require velordemo\n"
      "package require probea\n" +
      R"tcl(
puts "warn=[velordemo::warn {lost [warning]}]"
puts "info=[velordemo::info {lost info}]"
puts "log=[string map {"\n" |} [probea::log]]"
flush stdout
velordemo::fatal 9 {lost fatal}
)tcl");
  EXPECT_TRUE(run.exited);
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_EQ(LineValue(run.out, "warn"), "0");
  EXPECT_EQ(LineValue(run.out, "info"), "0");
  EXPECT_EQ(
      LineValue(run.out, "log"),
      "ZEL_NonFatalError {lost [warning]} {} 0|ZEL_InfoDialog {lost info} {Glimor Info} info|");
  for (const char* text : {"lost [warning]", "lost info", "lost fatal"}) {
    EXPECT_NE(run.err.find("<-\n" + std::string(text) + "\n"), std::string::npos) << text << "\n"
                                                                                  << run.err;
  }
}

// glimor exports the library for extensions to bind to, and nothing else:
// every C++ name lies in the library's versioned namespace, and the only
// plain names are the process-wide variables shared with extensions, the
// load check's dlerror and the variable its audit module fills in, the
// pthread_create that gives threads their signal stack (and what the linker
// itself defines), so
// an extension's own function of a library name is never replaced by
// glimor's.
TEST(GlimorExports, OnlyVersionedNamesAndTheSharedVariables) {
  ProcessResult nm = RunShell(NM " -D --defined-only " GLIMOR_BINARY " | awk '{print $3}'");
  ASSERT_EQ(nm.status, 0) << nm.err;
  std::istringstream names(nm.out);
  const std::string versioned =
      "_ZN5velor4misc" + std::to_string(std::strlen(VELOR_MISC_ABI)) + VELOR_MISC_ABI;
  const std::string versionedConst = "_ZNK5velor4misc" + versioned.substr(14);
  std::vector<std::string> plain;
  int count = 0;
  for (std::string name; std::getline(names, name);) {
    ++count;
    if (name.rfind(versioned, 0) == 0 || name.rfind(versionedConst, 0) == 0) continue;
    if (name.rfind("_ZTV" + versioned.substr(2), 0) == 0) continue;
    name = name.substr(0, name.find('@'));
    // The toolchain's names: the linker's section bounds (__bss_start,
    // _edata, _end; arm64's linker adds __bss_end__ and the like), the
    // sanitizers' (__asan_*, __odr_asan.*), all reserved names that are no
    // mangled C++ name, and libc's stderr where it is copied into the program.
    if (name == "stderr" || (name.size() > 1 && name[0] == '_' && name[1] != 'Z')) continue;
    // The C++ runtime's own template instances (an unoptimised build keeps
    // some out of line): the linker exports them because the shared
    // libstdc++ defines them too; they are the runtime's names, not plain
    // names of the library.
    if (name.rfind("_ZSt", 0) == 0 || name.rfind("_ZNSt", 0) == 0 || name.rfind("_ZNKSt", 0) == 0) {
      continue;
    }
    plain.push_back(name);
  }
  std::sort(plain.begin(), plain.end());
  EXPECT_GT(count, 50) << nm.out;
  const std::vector<std::string> expected = {"dlerror",        "glimor_load_refusal_query",
                                             "pthread_create", "zelInterp",
                                             "zelInterpNoTk",  "zelInterpVersion"};
  EXPECT_EQ(plain, expected) << nm.out;
}
