// FrameworkInit and the bootstrap texts, in process with a real Tcl
// interpreter.
#include "shell/startup/framework_init.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "misc/misc.h"
#include "shell/startup/bootstrap_scripts.h"
#include "tests/support/child.h"
#include "tests/support/other_user.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_interp.h"

namespace {

// Points VELOR_LIBRARY at a library that loads and records that it did.
class LoadableLibrary {
 public:
  // The library's script sets a global when it is sourced, so library_loaded tells a test whether
  // the start-up ran it. The environment belongs to the whole process, hence the destructor clears
  // the variable, and does so before dir_ is destroyed.
  LoadableLibrary() {
    WriteLibrary(dir_.path(), "set ::library_loaded 1\n");
    setenv("VELOR_LIBRARY", dir_.path().c_str(), 1);
  }
  ~LoadableLibrary() { unsetenv("VELOR_LIBRARY"); }
  const std::string& path() const { return dir_.path(); }

 private:
  TempDir dir_;
};

}  // namespace

TEST(FrameworkInit, DefinesVariablesAndIdentityProcedures) {
  // The library comes before the interpreter so that VELOR_LIBRARY is set when Tcl fills its env
  // array; destruction in reverse order ends the interpreter first.
  LoadableLibrary library;
  TestInterp interp(TestInterp::kWithLibrary);
  FakePatchLevel(interp, "8.6b3");

  ASSERT_EQ(FrameworkInit(interp.get()), TCL_OK) << Tcl_GetStringResult(interp.get());

  EXPECT_EQ(zelInterp, interp.get());
  EXPECT_EQ(zelInterpNoTk, 0);
  // Pairs of a script and the result it must give after the start-up. An empty answer from info
  // commands means the procedure is gone, and the empty _zel_g shows that the identity procedures
  // answer without that array.
  const std::pair<const char*, const char*> expected[] = {
      {"set DEBUGLVL", "0"},
      {"set velor(shell)", "zelsh.exe"},
      {"set velor(shellStaticSearchPath)", "/usr/local/velor/bin C:/VELOR/velor/bin"},
      {"set zelTclBuildVersion", "8.0p2"},
      {"set zel_debug", "0"},
      {"array size _zel_g", "0"},
      {"ZEL_PackagePrefix", ""},
      {"ZELVELOR_PackagePrefix", ""},
      {"ZEL_PackageName", "Velor"},
      {"ZEL_Version", "0.0"},
      {"ZEL_PatchLevel", "0.0b0"},
      {"ZEL_FileNameBase", "velor"},
      {"info commands _ZEL_PkgInit", ""},
      {"info commands _ZEL_Init", ""},
      {"set library_loaded", "1"},
      {"set zel_library", library.path().c_str()},
      {"llength [info commands ZEL_SourceInitScript]", "1"},
  };
  for (const auto& [script, value] : expected) {
    EXPECT_EQ(interp.Eval(script), value) << script;
  }
  // The level is cut into parts joined by colons, so 8.6b3 leaves 8:.:6:b:3; as a record it is
  // major 8, minor 6, kind 1 for the letter b, and serial 3.
  EXPECT_EQ(interp.Eval("set junk"), "8:.:6:b:3") << "the marked-up patch level";
  EXPECT_EQ(zelInterpVersion.major, 8);
  EXPECT_EQ(zelInterpVersion.minor, 6);
  EXPECT_EQ(zelInterpVersion.kind, 1);
  EXPECT_EQ(zelInterpVersion.serial, 3);
}

TEST(FrameworkInit, KeepsExistingDebugValueAndIdentityOutlivesArray) {
  LoadableLibrary library;
  TestInterp interp(TestInterp::kWithLibrary);
  interp.Eval("set zel_debug 3");

  ASSERT_EQ(FrameworkInit(interp.get()), TCL_OK);
  // Writing to the array after the start-up must not change what ZEL_Version returns.
  interp.Eval("set _zel_g(version) 9.9");

  EXPECT_EQ(interp.Eval("set zel_debug"), "3");
  EXPECT_EQ(interp.Eval("ZEL_Version"), "0.0");
}

TEST(FrameworkInit, FailingTextStopsTheLaterOnes) {
  LoadableLibrary library;
  TestInterp interp(TestInterp::kWithLibrary);
  // The wrapper makes the start-up fail at one chosen procedure and passes other definitions to
  // the real proc. It does so with uplevel 1, so they are made in the caller's namespace as usual.
  interp.Eval(R"tcl(
    rename proc _proc
    _proc proc {name arguments body} {
        if {$name eq "ZEL_NameOfExecutable"} {error "refused $name"}
        uplevel 1 [list _proc $name $arguments $body]
    })tcl");

  EXPECT_EQ(FrameworkInit(interp.get()), TCL_ERROR);

  // Read the result first, because the next Eval replaces it. ZEL_PackageName was defined before
  // the refusal; the missing ZEL_ListLibraryCandidates and library_loaded show that neither the
  // later procedures nor the library were reached.
  EXPECT_EQ(std::string(Tcl_GetStringResult(interp.get())), "refused ZEL_NameOfExecutable");
  EXPECT_EQ(interp.Eval("info commands ZEL_PackageName"), "ZEL_PackageName");
  EXPECT_EQ(interp.Eval("info commands ZEL_ListLibraryCandidates"), "");
  EXPECT_EQ(interp.Eval("info exists library_loaded"), "0");
}

TEST(FrameworkInit, InitCannotRunTwiceAndSearchCanBeRepeated) {
  LoadableLibrary library;
  TestInterp interp(TestInterp::kWithLibrary);
  ASSERT_EQ(FrameworkInit(interp.get()), TCL_OK);

  EXPECT_EQ(interp.EvalError("_ZEL_Init"), "invalid command name \"_ZEL_Init\"");
  // Reset the mark, so that a 1 afterwards can only come from sourcing the library again.
  interp.Eval("set library_loaded 0");
  EXPECT_EQ(interp.Eval("ZEL_SourceInitScript {}"), "");
  EXPECT_EQ(interp.Eval("set library_loaded"), "1");
}

TEST(Tk42CompatScript, SetsTkLibraryOnlyUnderTcl76WithoutOne) {
  struct Case {
    const char* version;
    const char* presetTkLibrary;  // null: no tk_library
    const char* expected;         // tk_library afterwards, "" when unset
  } cases[] = {
      {"7.6", nullptr, "/opt/lib/tk4.2"},
      {"7.6", "/mine", "/mine"},
      {"8.0", nullptr, ""},
      {"7.6.1", nullptr, ""},
  };
  for (const Case& c : cases) {
    TestInterp interp(TestInterp::kWithLibrary);
    // Any tk_library the interpreter already has must go, or the cases without a preset would test
    // nothing. The expected /opt/lib/tk4.2 lies beside this tcl_library.
    interp.Eval("unset -nocomplain tk_library; set tcl_library /opt/lib/tcl7.6");
    interp.Eval(std::string("set tcl_version ") + c.version);
    if (c.presetTkLibrary) interp.Eval(std::string("set tk_library ") + c.presetTkLibrary);
    ASSERT_EQ(Tcl_Eval(interp.get(), Tk42CompatScript), TCL_OK) << c.version;
    // In Tcl an if whose condition is false and has no else returns an empty string, so an unset
    // variable reads as "" here.
    EXPECT_EQ(interp.Eval("if {[info exists tk_library]} {set tk_library}"), c.expected)
        << c.version;
  }
}

// The search procedures over fake directory trees, as the start-up runs
// them: which directories are candidates, in which order. The program sits
// in R/inst/bin, so P is R/inst; zel_library, when set, is R/z/y/lib (its
// candidate 6 is R/z/velor/library); Tk's library is R/tk/lib/tk8.6 and
// Tcl's R/tcl/tcl8.6. Unreadable directories have no read permission; as
// root the procedures run as nobody, whom such permissions stop.
TEST(ListLibraryCandidates, OnlyExistingReadableDirectoriesInSearchOrder) {
  // In the third case R/z/velor/library exists but is not expected, because only zel_library leads
  // to it. In the last, VELOR_LIBRARY, zel_library and P/library all name R/inst/library, which
  // keeps its first place in the list.
  struct Case {
    const char* name;
    std::vector<std::string> present, unreadable;
    std::string env, zelLibrary;  // relative to R; empty: unset
    std::vector<std::string> expected;
  } cases[] = {
      {"all eight present",
       {"env", "z/y/lib", "inst/library", "velor/library", "z/velor/library", "tk/lib", "tcl"},
       {},
       "env",
       "z/y/lib",
       {"env", "z/y/lib", "inst/library", "velor/library", "z/velor/library", "tk/lib", "tcl"}},
      {"unreadable and missing ones dropped",
       {"z/y/lib", "tk/lib", "tcl"},
       {"env", "inst/library", "z/velor/library"},
       "env",
       "z/y/lib",
       {"z/y/lib", "tk/lib", "tcl"}},
      {"no variables set",
       {"inst/library", "velor/library", "z/velor/library", "tk/lib", "tcl"},
       {},
       "",
       "",
       {"inst/library", "velor/library", "tk/lib", "tcl"}},
      {"one directory named three ways is listed once",
       {"inst/library", "velor/library", "tk/lib", "tcl"},
       {},
       "inst/library",
       "inst/library",
       {"inst/library", "velor/library", "tk/lib", "tcl"}},
  };
  for (const Case& c : cases) {
    TempDir root;
    chmod(root.path().c_str(), 0755);
    // Root passes permission checks, so the search has to run as another user, who must be able to
    // enter each directory above the tree.
    if (geteuid() == 0) {
      std::string closed = ClosedToOtherUser(root.path());
      if (!closed.empty()) GTEST_SKIP() << "nobody cannot enter " << closed;
    }
    WriteFile(root / "inst/bin/glimor", "");
    for (const std::string& dir : c.present) WriteFile(root / (dir + "/.keep"), "");
    for (const std::string& dir : c.unreadable) {
      WriteFile(root / (dir + "/.keep"), "");
      // Mode 0311 leaves the directory existing and enterable but not readable, so a search that
      // tested only for existence would wrongly list it.
      chmod((root / dir).c_str(), 0311);
    }
    std::string expected;
    for (const std::string& dir : c.expected) expected += root / dir + "\n";

    ChildResult child = RunInChild([&] {
      // The search changes directory and back: start where nobody may return to.
      if (geteuid() == 0 && (chdir(root.path().c_str()) != 0 || !BecomeOtherUser())) return;
      TestInterp interp(TestInterp::kWithLibrary);
      // The identity text takes its version and patch level from this array, so it must be filled
      // before the texts run.
      interp.Eval("set _zel_g(version) 0.0; set _zel_g(patchLevel) 0.0b0");
      for (char* text : {IdentityScript, PathProceduresScript, CandidateListScript}) {
        if (Tcl_Eval(interp.get(), text) != TCL_OK) return;
      }
      // info is an ensemble whose subcommands live in ::tcl::info. Replacing these two makes info
      // nameofexecutable and info library answer with paths in the fake tree.
      interp.Eval("rename ::tcl::info::nameofexecutable {}; rename ::tcl::info::library {}");
      Tcl_Obj* values[] = {Tcl_NewStringObj((root / "inst/bin/glimor").c_str(), -1),
                           Tcl_NewStringObj((root / "tcl/tcl8.6").c_str(), -1)};
      // A new Tcl object starts with no references; this one keeps it alive independently of the
      // variable that will hold it.
      for (Tcl_Obj* value : values) Tcl_IncrRefCount(value);
      Tcl_SetVar2Ex(interp.get(), "fake", "exe", values[0], TCL_GLOBAL_ONLY);
      Tcl_SetVar2Ex(interp.get(), "fake", "lib", values[1], TCL_GLOBAL_ONLY);
      interp.Eval(
          "proc ::tcl::info::nameofexecutable {} {set ::fake(exe)}\n"
          "proc ::tcl::info::library {} {set ::fake(lib)}");
      Tcl_SetVar(interp.get(), "tk_library", (root / "tk/lib/tk8.6").c_str(), TCL_GLOBAL_ONLY);
      // The child inherits the test program's environment, so a VELOR_LIBRARY set outside would
      // otherwise add a candidate to the cases that want none.
      Tcl_UnsetVar2(interp.get(), "env", "VELOR_LIBRARY", TCL_GLOBAL_ONLY);
      if (!c.env.empty())
        Tcl_SetVar2(interp.get(), "env", "VELOR_LIBRARY", (root / c.env).c_str(), TCL_GLOBAL_ONLY);
      if (!c.zelLibrary.empty())
        Tcl_SetVar(interp.get(), "zel_library", (root / c.zelLibrary).c_str(), TCL_GLOBAL_ONLY);
      // The list goes out on stderr, which the parent compares. join puts newlines between the
      // entries and the next call adds the last one, matching expected, where each entry ends in a
      // newline.
      std::fprintf(stderr, "%s", interp.Eval("join [ZEL_ListLibraryCandidates {} {}] \\n").c_str());
      std::fprintf(stderr, "\n");
    });
    EXPECT_EQ(child.err, expected) << c.name;
    // Give back read permission, without which the temporary tree could not be listed for removal.
    for (const std::string& dir : c.unreadable) chmod((root / dir).c_str(), 0755);
  }
}
