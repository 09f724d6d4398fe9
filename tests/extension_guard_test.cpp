// glimor's load check: what it reads from a module's file, which library
// versions it accepts, where it finds a bare name, and its dlopen, in
// process with real Tcl interpreters.
#include "shell/extensions/extension_guard.h"

#include <dlfcn.h>
#include <elf.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include <gtest/gtest.h>
#include <tcl.h>

#include "misc/version.h"
#include "shell/extensions/extension_file.h"
#include "shell/extensions/extension_image.h"
#include "tests/support/glimor_run.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_interp.h"
#include "tests/support/xserver.h"

namespace {

// The exported name of the library's version function, as the dynamic
// symbol table of this program gives it.
std::string VersionSymbol() {
  Dl_info info;
  EXPECT_NE(dladdr(reinterpret_cast<void*>(&velor::misc::LibraryVersion), &info), 0);
  return info.dli_sname != nullptr ? info.dli_sname : "";
}

// The file of the Tcl library this program runs: an ELF module without the note.
std::string TclLibrary() {
  Dl_info info;
  EXPECT_NE(dladdr(reinterpret_cast<void*>(&Tcl_CreateInterp), &info), 0);
  return info.dli_fname;
}

// The module's bytes with the version text of its note replaced (same length).
std::string WithNoteVersion(const std::string& bytes, const std::string& version) {
  std::string note = std::string("Velor\0\0\0", 8) + "0.0.0";
  size_t at = bytes.find(note);
  EXPECT_NE(at, std::string::npos);
  std::string changed = bytes;
  if (at != std::string::npos) changed.replace(at + 8, version.size(), version);
  return changed;
}

// The module's bytes with the spare DT_NULL entry after the first one of its
// dynamic section made into entry (tag, value).
std::string WithDynamicEntry(const std::string& bytes, Elf64_Sxword tag, Elf64_Xword value) {
  Elf64_Ehdr header;
  std::memcpy(&header, bytes.data(), sizeof header);
  std::string changed = bytes;
  for (int i = 0; i < header.e_shnum; ++i) {
    Elf64_Shdr section;
    std::memcpy(&section, bytes.data() + header.e_shoff + i * sizeof section, sizeof section);
    if (section.sh_type != SHT_DYNAMIC) continue;
    size_t count = section.sh_size / sizeof(Elf64_Dyn);
    for (size_t k = 0; k + 1 < count; ++k) {
      Elf64_Dyn entry;
      size_t at = section.sh_offset + k * sizeof entry;
      std::memcpy(&entry, bytes.data() + at, sizeof entry);
      if (entry.d_tag != DT_NULL) continue;
      entry.d_tag = tag;
      entry.d_un.d_val = value;
      std::memcpy(&changed[at], &entry, sizeof entry);
      return changed;
    }
  }
  ADD_FAILURE() << "no spare entry in the dynamic section";
  return changed;
}

struct Facts {
  bool read;
  bool carries;
  std::string version;
  bool binds;
};

Facts Read(const std::string& path, const std::string& symbol = VersionSymbol()) {
  ExtensionFile file;
  bool read = ReadExtensionFile(path.c_str(), symbol.c_str(), &file);
  return {read, file.carriesLibrary, file.version, file.bindsToHost};
}

void ExpectFacts(const Facts& facts, const Facts& expected, const std::string& what) {
  EXPECT_EQ(facts.read, expected.read) << what;
  EXPECT_EQ(facts.carries, expected.carries) << what;
  EXPECT_EQ(facts.version, expected.version) << what;
  EXPECT_EQ(facts.binds, expected.binds) << what;
}

const char kPrivateReason[] =
    ": its copy of the Velor support library is private (linked with -Bsymbolic, --exclude-libs "
    "or a version script that hides the library's symbols), so it would not share glimor's "
    "interpreter, message log and reports; link it without those options";
const char kVersionReason[] =
    ": it was built with version 0.1.0 of the Velor support library, and this glimor carries "
    "version 0.0.0; rebuild it with the support library 0.0.0";

}  // namespace

// Modules linked as extensions are, with another note first in the note
// section, and with private copies of the library; a module without the
// library, a text file and a missing file.
TEST(ReadExtensionFile, ReadsTheNoteAndWhetherTheCopyBinds) {
  TempDir dir;
  WriteFile(dir / "text.so",
            "not an ELF file at all, but long enough to hold a header............\n");
  struct Case {
    std::string path;
    Facts facts;
  } cases[] = {
      {NOTE_MODULE, {true, true, "0.0.0", true}},
      {OTHER_NOTE_MODULE, {true, true, "0.0.0", true}},
      {PRIVATE_NOTE_MODULE, {true, true, "0.0.0", false}},
      {SYMBOLIC_NOTE_MODULE, {true, true, "0.0.0", false}},
      {SYMBOLIC_FUNCTIONS_NOTE_MODULE, {true, true, "0.0.0", false}},
      {TclLibrary(), {true, false, "", false}},
      {dir / "text.so", {false, false, "", false}},
      {dir / "missing.so", {false, false, "", false}},
  };
  for (const Case& c : cases) ExpectFacts(Read(c.path), c.facts, c.path);
  ExpectFacts(Read(NOTE_MODULE, "_ZN5velor4misc6v9_9_914LibraryVersionEv"),
              {true, true, "0.0.0", false}, "bound to a version function the module does not name");
}

// The loader's symbolic binding, asked for by either dynamic entry, makes
// the copy private even where the relocations name the shared symbols; a
// file for another machine is not read.
TEST(ReadExtensionImage, SymbolicBindingAndOtherMachines) {
  std::string bytes = ReadFile(NOTE_MODULE);
  auto facts = [](const std::string& image) {
    ExtensionFile file;
    bool read = ReadExtensionImage(reinterpret_cast<const unsigned char*>(image.data()),
                                   image.size(), VersionSymbol().c_str(), &file);
    return Facts{read, file.carriesLibrary, file.version, file.bindsToHost};
  };
  ExpectFacts(facts(bytes), {true, true, "0.0.0", true}, "as built");
  ExpectFacts(facts(WithDynamicEntry(bytes, DT_SYMBOLIC, 0)), {true, true, "0.0.0", false},
              "DT_SYMBOLIC");
  ExpectFacts(facts(WithDynamicEntry(bytes, DT_FLAGS, DF_SYMBOLIC)), {true, true, "0.0.0", false},
              "DF_SYMBOLIC");
  std::string other = bytes;
  Elf64_Half machine = EM_RISCV;
  std::memcpy(&other[offsetof(Elf64_Ehdr, e_machine)], &machine, sizeof machine);
  ExpectFacts(facts(other), {false, false, "", false}, "another machine");
}

// Every prefix of the module, and the module with each byte of its header
// and section table spoilt, is read without a fault (the sanitizer build
// checks every access) and never yields a note it does not hold.
TEST(ReadExtensionFile, DamagedFilesAreReadSafely) {
  std::string bytes = ReadFile(NOTE_MODULE);
  ASSERT_GT(bytes.size(), 4096u);
  TempDir dir;
  std::string path = dir / "damaged.so";
  auto check = [&](const std::string& content, const std::string& what) {
    WriteFile(path, content);
    Facts facts = Read(path);
    if (facts.read && facts.carries) {
      EXPECT_EQ(facts.version, "0.0.0") << what;
    }
  };
  for (size_t length = 0; length < bytes.size(); length += 1 + length / 8) {
    check(bytes.substr(0, length), "prefix of " + std::to_string(length));
  }
  for (size_t at = 0; at < 64; ++at) {
    std::string spoilt = bytes;
    spoilt[at] = static_cast<char>(0xFF);
    check(spoilt, "byte " + std::to_string(at));
  }
}

TEST(ExtensionVersionAccepted, ZeroMajorNeedsTheSameVersionLaterOnesTheSameMajor) {
  struct Case {
    const char* extension;
    const char* host;
    bool accepted;
  } cases[] = {
      {"0.0.0", "0.0.0", true},   {"0.0.1", "0.0.0", false}, {"0.0.0", "0.0.1", false},
      {"0.1.0", "0.0.0", false},  {"1.0.0", "1.0.0", true},  {"1.2.7", "1.3.0", true},
      {"1.3.0", "1.2.9", false},  {"2.0.0", "1.9.0", false}, {"1.0.0", "2.0.0", false},
      {"0.0.0x", "0.0.0", false}, {"", "0.0.0", false},      {"0.0", "0.0.0", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ExtensionVersionAccepted(c.extension, c.host), c.accepted)
        << c.extension << " in " << c.host;
  }
}

// The refusal is the loader's, whichever interpreter's load calls
// it (the top one, a child, a grandchild, a safe interpreter through its
// hidden load) and from any thread; the command gets the error code, and
// nothing of a refused module runs. An accepted module then loads.
TEST(Dlopen, RefusesInEveryInterpreterAndThread) {
  TempDir dir;
  std::string newer = dir / "newer.so";
  WriteFile(newer, WithNoteVersion(ReadFile(NOTE_MODULE), "0.1.0"));
  unsetenv("VELOR_NOTE_MODULE_RAN");

  TestInterp interp(TestInterp::kWithLibrary);
  Tcl_SetVar(interp.get(), "private", PRIVATE_NOTE_MODULE, TCL_GLOBAL_ONLY);
  Tcl_SetVar(interp.get(), "newer", newer.c_str(), TCL_GLOBAL_ONLY);
  const char* script = R"tcl(
    proc attempt {how file} {
      set status [catch {uplevel #0 $how [list $file] Note} message]
      return [list $status $message $::errorCode]
    }
    interp create child
    child eval {interp create grandchild}
    interp create -safe safe
    set results {}
    foreach file [list $private $newer] {
      lappend results [attempt load $file]
      lappend results [attempt {child eval load} $file]
      lappend results [attempt {child eval grandchild eval load} $file]
      lappend results [attempt {interp invokehidden safe load} $file]
    }
    set results
  )tcl";
  ASSERT_EQ(Tcl_Eval(interp.get(), script), TCL_OK) << Tcl_GetStringResult(interp.get());
  Tcl_Obj* results = Tcl_GetObjResult(interp.get());
  int count = 0;
  ASSERT_EQ(Tcl_ListObjLength(nullptr, results, &count), TCL_OK);
  ASSERT_EQ(count, 8);
  for (int i = 0; i < count; ++i) {
    Tcl_Obj* result = nullptr;
    Tcl_ListObjIndex(nullptr, results, i, &result);
    bool isPrivate = i < 4;
    std::string file = isPrivate ? PRIVATE_NOTE_MODULE : newer;
    std::string expected = "1 {couldn't load file \"" + file + "\": " + file +
                           (isPrivate ? kPrivateReason : kVersionReason) + "} {VELOR LOAD " +
                           (isPrivate ? "PRIVATE 0.0.0}" : "VERSION 0.1.0}");
    EXPECT_EQ(Tcl_GetString(result), expected) << i;
  }

  std::string threadError;
  std::thread worker([&] {
    void* handle = dlopen(PRIVATE_NOTE_MODULE, RTLD_NOW);
    const char* error = dlerror();
    threadError = handle == nullptr && error != nullptr ? error : "loaded";
  });
  worker.join();
  EXPECT_EQ(threadError, PRIVATE_NOTE_MODULE + std::string(kPrivateReason));
  EXPECT_EQ(dlerror(), nullptr) << "the refusal is reported once";
  EXPECT_EQ(getenv("VELOR_NOTE_MODULE_RAN"), nullptr) << "a refused module ran";

  void* accepted = dlopen(NOTE_MODULE, RTLD_NOW);
  ASSERT_NE(accepted, nullptr) << dlerror();
  EXPECT_NE(getenv("VELOR_NOTE_MODULE_RAN"), nullptr);
  dlclose(accepted);
}

namespace {

// The text of one Tcl list word, for a script.
std::string Word(const std::string& text) {
  Tcl_Obj* word = Tcl_NewStringObj(text.c_str(), -1);
  Tcl_Obj* list = Tcl_NewListObj(1, &word);
  Tcl_IncrRefCount(list);
  std::string quoted = Tcl_GetString(list);
  Tcl_DecrRefCount(list);
  return quoted;
}

// Evaluates the script in the interpreter; its result, or the error.
std::string Eval(Tcl_Interp* interp, const std::string& script) {
  int code = Tcl_Eval(interp, script.c_str());
  return (code == TCL_OK ? "" : "error: ") + std::string(Tcl_GetStringResult(interp));
}

// AddressSanitizer's dlopen calls the C library's itself, so the loader
// sees the sanitizer's runtime as the caller and searches its RUNPATH and
// $ORIGIN, not the extension's: the cases that rest on the caller's own
// search cannot hold in that build, with or without glimor.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kCallerSearchIntercepted = true;
#else
constexpr bool kCallerSearchIntercepted = false;
#endif

std::string Copy(const std::string& from, const std::string& to) {
  WriteFile(to, ReadFile(from));
  return to;
}

}  // namespace

// A module accepted at its own load whose dependency two levels down (the
// leaf of top -> middle -> leaf, found through RUNPATH $ORIGIN) carries
// another version or a private copy: the loader is refused the leaf, the
// error names it and the module that needed it, and no constructor of the
// chain runs. With a good leaf the same chain loads.
TEST(LoadCheck, RefusesDependenciesTwoLevelsDown) {
  struct Case {
    std::string leaf;
    std::string reason;
    std::string code;
  } cases[] = {
      {WithNoteVersion(ReadFile(NOTE_MODULE), "0.1.0"), kVersionReason, "VELOR LOAD VERSION 0.1.0"},
      {ReadFile(PRIVATE_NOTE_MODULE), kPrivateReason, "VELOR LOAD PRIVATE 0.0.0"},
      {ReadFile(NOTE_MODULE), "", ""},
  };
  for (const Case& c : cases) {
    TempDir dir;
    std::string top = Copy(CHAIN_TOP, dir / "libchain_top.so");
    std::string middle = Copy(CHAIN_MIDDLE, dir / "libchain_middle.so");
    WriteFile(dir / "libchain_leaf.so", c.leaf);
    unsetenv("VELOR_NOTE_MODULE_RAN");
    TestInterp interp(TestInterp::kWithLibrary);
    std::string outcome = Eval(
        interp.get(), "set r [list [catch {load " + Word(top) +
                          " Chain} m] $m]; if {[lindex $r 0]} {lappend r $::errorCode}; set r");
    if (c.code.empty()) {
      EXPECT_EQ(outcome.substr(0, 2), "0 ") << outcome;
      EXPECT_NE(getenv("VELOR_NOTE_MODULE_RAN"), nullptr);
      continue;
    }
    std::string text = "couldn't load file \"" + top + "\": " + dir / "libchain_leaf.so" +
                       c.reason + " (needed by " + middle + ")";
    EXPECT_EQ(outcome, "1 " + Word(text) + " {" + c.code + "}");
    EXPECT_EQ(getenv("VELOR_NOTE_MODULE_RAN"), nullptr) << "the refused leaf ran";
    EXPECT_EQ(Eval(interp.get(), "info commands Chain*"), "");
  }
}

// An extension's own dlopen of a refused module, named by $ORIGIN/ or by a
// bare name its RUNPATH finds: the refusal names the file, is reported
// once, and the module's constructor does not run.
TEST(LoadCheck, RefusesAnExtensionsOwnOriginAndRunpathNames) {
  if (kCallerSearchIntercepted) GTEST_SKIP() << "AddressSanitizer is the caller of every dlopen";
  TempDir dir;
  std::string caller = Copy(DLOPEN_CALLER, dir / "libcaller.so");
  WriteFile(dir / "libnewer.so", WithNoteVersion(ReadFile(NOTE_MODULE), "0.1.0"));
  unsetenv("VELOR_NOTE_MODULE_RAN");
  TestInterp interp(TestInterp::kWithLibrary);
  ASSERT_EQ(Eval(interp.get(), "load " + Word(caller) + " Caller"), "");
  std::string expected = dir / "libnewer.so" + kVersionReason + "|";
  for (const char* name : {"$ORIGIN/libnewer.so", "${ORIGIN}/libnewer.so", "libnewer.so"}) {
    EXPECT_EQ(Eval(interp.get(), "return [caller::open " + Word(name) + "]|[caller::again]"),
              expected)
        << name;
  }
  EXPECT_EQ(getenv("VELOR_NOTE_MODULE_RAN"), nullptr) << "the refused module ran";
}

// glimor started as the dynamic loader's argument (as from a mount that
// forbids executing files) still has its check, and the loader says
// nothing of it: the refusal is the same as when glimor runs directly.
TEST(LoadCheck, GlimorStartedByTheLoaderChecksToo) {
  SKIP_WITHOUT_XVFB(TestDisplay());
  if (Emulated()) GTEST_SKIP() << "the emulator starts the program itself";
#if defined(__x86_64__)
  const std::string loader = "/lib64/ld-linux-x86-64.so.2";
#elif defined(__aarch64__)
  const std::string loader = "/lib/ld-linux-aarch64.so.1";
#endif
  TestInterp quoting;  // Word needs Tcl set up
  TempDir dir;
  std::string newer = dir / "newer.so";
  WriteFile(newer, WithNoteVersion(ReadFile(NOTE_MODULE), "0.1.0"));
  WriteLibrary(dir / "library",
               "catch {load " + Word(newer) + " Note} m\nputs \"refusal=$::errorCode\"\nexit 0\n");
  for (bool throughLoader : {false, true}) {
    GlimorLaunch launch;
    launch.waitFor = "";
    launch.env["VELOR_LIBRARY"] = dir / "library";
    if (throughLoader) {
      launch.args = {launch.binary};
      launch.binary = loader;
    }
    GlimorOutcome run = RunGlimor(launch);
    EXPECT_EQ(run.status, 0) << throughLoader << ": " << run.err;
    EXPECT_EQ(run.err, "") << throughLoader;
    EXPECT_EQ(LineValue(run.out, "refusal"), "VELOR LOAD VERSION 0.1.0") << throughLoader;
  }
}

// What the check accepts, and what fails for other reasons, is the
// loader's own: the first dlerror after a failed load gives the loader's
// text (it once lost it, and Tcl formatted a null message), the second
// nothing; an extension's bare and $ORIGIN names resolve against its own
// RUNPATH or RPATH.
TEST(LoadCheck, AcceptedLoadsAndOtherFailuresAreTheLoaders) {
  TempDir dir;
  std::string caller = Copy(DLOPEN_CALLER, dir / "libcaller.so");
  Copy(DLOPEN_CALLER_RPATH, dir / "librpathcaller.so");
  for (const char* name : {"libgood.so", "libgood2.so", "libgood3.so"}) {
    Copy(NOTE_MODULE, dir / name);
  }
  void* handle = dlopen("/nonexistent/libx.so", RTLD_NOW);
  EXPECT_EQ(handle, nullptr);
  const char* first = dlerror();
  EXPECT_STREQ(first != nullptr ? first : "(null)",
               "/nonexistent/libx.so: cannot open shared object file: No such file or directory");
  EXPECT_EQ(dlerror(), nullptr);

  TestInterp interp(TestInterp::kWithLibrary);
  EXPECT_EQ(Eval(interp.get(), "load /nonexistent/libx.so X"),
            "error: couldn't load file \"/nonexistent/libx.so\": /nonexistent/libx.so: cannot "
            "open shared object file: No such file or directory");
  ASSERT_EQ(Eval(interp.get(), "load " + Word(caller) + " Caller"), "");
  struct Case {
    const char* script;
    const char* result;
  } cases[] = {
      {"caller::open libnosuch.so",
       "libnosuch.so: cannot open shared object file: No such file or "
       "directory"},
      {"caller::again", ""},
      {"caller::open libgood.so", "ok"},
      {"caller::open {$ORIGIN/libgood2.so}", "ok"},
      {"interp create other; load [file join [file dirname [lindex [info loaded] 0 0]] "
       "librpathcaller.so] Caller other; other eval {caller::open libgood3.so}",
       "ok"},
  };
  for (const Case& c : cases) {
    if (kCallerSearchIntercepted && std::strcmp(c.result, "ok") == 0) continue;
    EXPECT_EQ(Eval(interp.get(), c.script), c.result) << c.script;
  }
}

// The same loads, run by one script inside glimor and inside tclsh8.6, end
// the same: missing files, symbols and dependencies, a good load after
// failed ones, a stale package index, an extension's own dlopen and
// dlerror, its RUNPATH, $ORIGIN and DT_RPATH names, LD_LIBRARY_PATH and a
// symbolic link; and glimor is alive after them all.
TEST(LoadCheck, GlimorLoadsAsTclshDoes) {
  SKIP_WITHOUT_XVFB(TestDisplay());
  if (Emulated()) GTEST_SKIP() << "the machine's tclsh8.6 cannot load the target's modules";
  SKIP_WITHOUT_PROGRAM("tclsh8.6");
  TestInterp quoting;  // Word needs Tcl set up
  TempDir dir;
  Copy(DLOPEN_CALLER, dir / "libcaller.so");
  Copy(DLOPEN_CALLER_RPATH, dir / "librpathcaller.so");
  for (const char* name : {"libgood.so", "libgood2.so", "libgood3.so", "libgood4.so"}) {
    Copy(NOTE_MODULE, dir / name);
  }
  Copy(NOTE_MODULE, dir / "env/libviaenv.so");
  Copy(CHAIN_TOP, dir / "lonely/libchain_top.so");
  std::filesystem::create_symlink(dir / "libgood4.so", dir / "link.so");
  WriteFile(dir / "stale/pkgIndex.tcl",
            "package ifneeded nosuch 1.0 [list load [file join $dir libnosuch.so] Nosuch]\n");
  std::string cases = "set dir " + Word(dir.path()) + "\n" + R"tcl(
proc attempt {script} {
  set result [list [catch {uplevel #0 $script} message] $message]
  if {[lindex $result 0]} { lappend result $::errorCode }
  return $result
}
puts "missing=[attempt {load /nonexistent/libx.so X}]"
puts "nosymbol=[attempt [list load $dir/libgood.so Nosuch]]"
puts "nodependency=[attempt [list load $dir/lonely/libchain_top.so Chain]]"
puts "afterfailure=[attempt [list load $dir/libcaller.so Caller]]"
lappend auto_path $dir/stale
puts "stale=[attempt {package require nosuch}]"
puts "callermissing=[caller::open libnosuch.so]|[caller::again]"
puts "runpath=[caller::open libgood.so]|[caller::again]"
puts "origin=[caller::open {$ORIGIN/libgood2.so}]"
interp create other
load $dir/librpathcaller.so Caller other
puts "rpath=[other eval {caller::open libgood3.so}]"
puts "ldpath=[caller::open libviaenv.so]"
puts "symlink=[attempt [list load $dir/link.so Nosuch]]"
puts "end=alive"
)tcl";
  WriteFile(dir / "cases.tcl", cases);
  WriteLibrary(dir / "library", "source " + Word(dir / "cases.tcl") + "\nexit 0\n");

  ProcessOptions tclsh;
  tclsh.argv = {"tclsh8.6", dir / "cases.tcl"};
  tclsh.env = BaseEnvironment();
  tclsh.env["LD_LIBRARY_PATH"] = dir / "env";
#if defined(__SANITIZE_ADDRESS__)
  tclsh.env["LD_PRELOAD"] = ShellOutput("g++ -print-file-name=libasan.so") + " " +
                            ShellOutput("g++ -print-file-name=libubsan.so");
  tclsh.env["ASAN_OPTIONS"] = "detect_leaks=0";
#endif
  tclsh.timeoutSeconds = 60;
  ProcessResult expected = RunProcess(tclsh);
  ASSERT_EQ(expected.status, 0) << expected.err;

  GlimorLaunch launch;
  launch.waitFor = "";
  launch.env["VELOR_LIBRARY"] = dir / "library";
  launch.env["LD_LIBRARY_PATH"] = dir / "env";
  GlimorOutcome glimor = RunGlimor(launch);
  EXPECT_EQ(glimor.status, 0) << glimor.err;
  for (const char* key : {"missing", "nosymbol", "nodependency", "afterfailure", "stale",
                          "callermissing", "runpath", "origin", "rpath", "ldpath", "symlink"}) {
    EXPECT_EQ(LineValue(glimor.out, key), LineValue(expected.out, key)) << key;
    EXPECT_NE(LineValue(expected.out, key), "<missing " + std::string(key) + ">") << expected.out;
  }
  EXPECT_EQ(LineValue(glimor.out, "end"), "alive") << glimor.out << glimor.err;
  // The cases do what they are named for.
  if (!kCallerSearchIntercepted) {
    EXPECT_EQ(LineValue(expected.out, "runpath"), "ok|");
  }
  EXPECT_EQ(LineValue(expected.out, "ldpath"), "ok");
  EXPECT_NE(LineValue(expected.out, "nodependency").find("libchain_middle.so: cannot open"),
            std::string::npos);
}

// Tcl's own load.test and unload.test, with the test packages of its
// unix/dltest built beside the program as the tests expect, pass inside
// glimor as they do under tclsh8.6: the same tests run, pass and skip.
TEST(LoadCheck, TclsOwnLoadAndUnloadTestsPassInsideGlimor) {
  SKIP_WITHOUT_XVFB(TestDisplay());
  const std::string source = TCL_SOURCE_TREE;
  if (!std::filesystem::exists(source + "/unix/dltest/pkga.c")) {
    GTEST_SKIP() << "no Tcl source tree in " << source << " (bash tools/setup.sh unpacks it)";
  }
  if (Emulated()) GTEST_SKIP() << "the test packages are built for the machine";
  SKIP_WITHOUT_PROGRAM("tclsh8.6");
  TestInterp quoting;  // Word needs Tcl set up
  TempDir root;
  std::string glimor = InstallBinary(root / "glimor");
  std::string tclsh = Copy("/usr/bin/tclsh8.6", root / "tclsh/bin/tclsh8.6");
  std::filesystem::permissions(tclsh, std::filesystem::perms::owner_all);
  for (const char* package : {"pkga", "pkgb", "pkgc", "pkgd", "pkge", "pkgua", "pkgooa"}) {
    std::string built = root / ("glimor/bin/dltest/" + std::string(package) + ".so");
    std::filesystem::create_directories(root / "glimor/bin/dltest");
    ProcessResult cc = RunShell("cc -shared -fPIC -O2 -DUSE_TCL_STUBS -I/usr/include/tcl8.6 " +
                                ShellQuote(source + "/unix/dltest/" + package + ".c") + " -o " +
                                ShellQuote(built) + " -ltclstub8.6 2>&1");
    ASSERT_EQ(cc.status, 0) << cc.out;
  }
  std::filesystem::create_directory_symlink(root / "glimor/bin/dltest", root / "tclsh/bin/dltest");
  // tcltest ends a program that has Tk at the end of each file, unless it
  // is interactive.
  WriteFile(root / "suite.tcl", "set tests " + Word(source + "/tests") + "\nset tmp " +
                                    Word(root / "tmp") + "\n" + R"tcl(
package require tcltest 2.5
namespace import -force tcltest::*
tcltest::testConstraint interactive 1
file mkdir $tmp
tcltest::configure -verbose error -testdir $tests -tmpdir $tmp
foreach file {load.test unload.test} { source [file join $tests $file] }
puts "end=alive"
)tcl");
  WriteLibrary(root / "library", "source " + Word(root / "suite.tcl") + "\nexit 0\n");

  ProcessOptions options;
  options.argv = {tclsh, root / "suite.tcl"};
  options.env = BaseEnvironment();
  options.timeoutSeconds = 120;
  ProcessResult expected = RunProcess(options);
  GlimorLaunch launch;
  launch.binary = glimor;
  launch.waitFor = "";
  launch.timeoutSeconds = 120;
  launch.env["VELOR_LIBRARY"] = root / "library";
  GlimorOutcome run = RunGlimor(launch);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(LineValue(run.out, "end"), "alive") << run.out << run.err;
  for (const char* file : {"load.test", "unload.test"}) {
    std::string key = std::string(file) + ":\tTotal";
    size_t theirs = expected.out.find(key), ours = run.out.find(key);
    ASSERT_NE(theirs, std::string::npos) << expected.out << expected.err;
    ASSERT_NE(ours, std::string::npos) << run.out << run.err;
    std::string summary = run.out.substr(ours, run.out.find('\n', ours) - ours);
    EXPECT_EQ(summary, expected.out.substr(theirs, expected.out.find('\n', theirs) - theirs));
    EXPECT_NE(summary.find("\tFailed\t0"), std::string::npos) << run.out;
    EXPECT_EQ(summary.find("\tPassed\t0\t"), std::string::npos) << summary;
  }
}
