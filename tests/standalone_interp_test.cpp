// CreateStandaloneInterp: one interpreter for a standalone program,
// deleted at exit, its library path, its allocator and the version record.
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "misc/misc.h"
#include "tests/support/child.h"
#include "tests/support/process.h"
#include "tests/support/test_interp.h"

// The child writes its observations to standard error and the parent checks their order there. The
// process has to end for the clean-up to show, so the calls run in a child.
TEST(CreateStandaloneInterp, MakesOneInterpreterDeletedAtExit) {
  ChildResult child = RunInChild([] {
    // Registered first, so it runs last: after the interpreter's clean-up.
    std::atexit([] {
      std::fprintf(stderr, "at exit: %s %d\n", zelInterp ? "set" : "none", zelInterpNoTk);
    });
    char argv0[] = TEST_BINARY;
    CreateStandaloneInterp(argv0);
    Tcl_Interp* first = zelInterp;
    // Tcl runs this callback when the interpreter is deleted, so its line marks the moment of
    // deletion in the child's output.
    Tcl_CallWhenDeleted(
        first, [](ClientData, Tcl_Interp*) { std::fprintf(stderr, "deleted\n"); }, nullptr);
    // The second call must keep the first interpreter. A replacement would print "same 0" below.
    CreateStandaloneInterp(argv0);
    std::fprintf(stderr, "same %d flag %d\n", zelInterp == first, zelInterpNoTk);
    // Compares the last two entries of auto_path with the directory two levels above the
    // executable: /a/b/test gives /a, so the entries are /a/library/glimor0.0 and
    // /a/lib/glimor0.0.
    Tcl_Eval(zelInterp,
             "set p [file dirname [file dirname [info nameofexecutable]]];"
             "list [lindex $auto_path end-1] [lindex $auto_path end] $p");
    std::fprintf(stderr, "%s\n", Tcl_GetStringResult(zelInterp));
    ReportWarning("into the log");
    std::exit(0);
  });
  std::string dir = std::string(TEST_BINARY);
  std::string parent = dir.substr(0, dir.rfind('/'));
  parent = parent.substr(0, parent.rfind('/'));
  EXPECT_EQ(child.status, 0);
  std::string expected = "same 1 flag 1\n" + parent + "/library/glimor0.0 " + parent +
                         "/lib/glimor0.0 " + parent + "\n";
  EXPECT_NE(child.err.find(expected), std::string::npos) << child.err;
  EXPECT_NE(child.err.find("zelInterpNoTk=1\n"), std::string::npos) << "reports take the log";
  // The two lines must be adjacent: deletion comes first, and by the time the earlier registered
  // handler runs, the pointer is null and the flag is back to 0.
  EXPECT_NE(child.err.find("deleted\nat exit: none 0\n"), std::string::npos) << child.err;
  EXPECT_EQ(child.err.find("deleted\ndeleted"), std::string::npos);
}

TEST(CreateStandaloneInterp, DoesNothingWhileAnInterpreterIsSet) {
  TestInterp interp;
  interp.Share();
  char argv0[] = "ignored";
  // The shared interpreter makes this call a no-op: the pointer keeps its value and the flag stays
  // 0.
  CreateStandaloneInterp(argv0);
  EXPECT_EQ(zelInterp, interp.get());
  EXPECT_EQ(zelInterpNoTk, 0);
  zelInterp = nullptr;
  DeleteSharedInterp();  // none: nothing changes
  EXPECT_EQ(zelInterpNoTk, 0);
}

// The interpreter frees a result handed over with TCL_DYNAMIC with its own
// allocator: a ZelAlloc block must come from it in a standalone program too.
TEST(CreateStandaloneInterp, ZelAllocBlocksCanBeReleasedByTheInterpreter) {
  ChildResult child = RunInChild([] {
    // Allocated and freed on the same side of the creation, so the block does not cross from one
    // allocator to the other.
    char* early = static_cast<char*>(ZelAlloc(8));  // before: the runtime heap
    ZelFree(early);
    char argv0[] = TEST_BINARY;
    CreateStandaloneInterp(argv0);
    std::fprintf(stderr, "version %d.%d kind %d\n", zelInterpVersion.major, zelInterpVersion.minor,
                 zelInterpVersion.kind);
    // Tcl_ResetResult releases the block just handed over. A block from a foreign heap would
    // corrupt memory or crash here, and "released" would not be reached.
    for (int i = 0; i < 100; ++i) {
      char* block = static_cast<char*>(ZelAlloc(64));
      std::snprintf(block, 64, "result %d", i);
      Tcl_SetResult(zelInterp, block, TCL_DYNAMIC);
      Tcl_ResetResult(zelInterp);
    }
    std::fprintf(stderr, "released\n");
    std::exit(0);
  });
  EXPECT_TRUE(child.exited) << child.err;
  EXPECT_EQ(child.status, 0) << child.err;
  // TCL_VERSION is a string literal such as "8.6", joined at compile time, so the record is
  // compared with the headers the test was built with.
  EXPECT_NE(child.err.find("version " TCL_VERSION " kind 2\nreleased\n"), std::string::npos)
      << child.err;
}

TEST(CreateStandaloneInterp, KeepsAVersionRecordAlreadyFilled) {
  ChildResult child = RunInChild([] {
    // Filled before the creation, with a major number unlike that of Tcl 8.6, so overwriting the
    // record would show in the printed line.
    zelInterpVersion = InterpVersion{7, 4, 2, 9};
    char argv0[] = TEST_BINARY;
    CreateStandaloneInterp(argv0);
    std::fprintf(stderr, "%d.%d.%d.%d\n", zelInterpVersion.major, zelInterpVersion.minor,
                 zelInterpVersion.kind, zelInterpVersion.serial);
    std::exit(0);
  });
  EXPECT_EQ(child.err, "7.4.2.9\n");
}

// A tool whose Tcl library cannot be initialised (here hidden under an
// empty file system in a private mount namespace) ends in Tcl's panic, which
// writes the start-up's Tcl message and aborts.
TEST(CreateStandaloneInterp, TclLibraryThatCannotBeInitialisedIsAPanic) {
  if (geteuid() != 0) GTEST_SKIP() << "hiding the Tcl library needs root";
  const std::string library = ShellOutput("echo 'puts [info library]' | tclsh8.6");
  ChildResult child = RunInChild([&library] {
    // The namespace is made private recursively before the tmpfs is mounted. With shared
    // propagation the mount would spread and hide the Tcl library from the rest of the machine.
    if (unshare(CLONE_NEWNS) != 0 ||
        mount("none", "/", "none", MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount("none", library.c_str(), "tmpfs", 0, nullptr) != 0) {
      std::fprintf(stderr, "no private mount namespace");
      // _Exit skips the exit handlers, so standard error holds just this message and the parent's
      // exact comparison can turn it into a skip.
      std::_Exit(0);
    }
    // A TCL_LIBRARY inherited from the environment could lead Tcl to another usable init.tcl.
    unsetenv("TCL_LIBRARY");
    // With an interpreter already set, CreateStandaloneInterp would return without starting Tcl.
    zelInterp = nullptr;
    char argv0[] = TEST_BINARY;
    CreateStandaloneInterp(argv0);
    std::fprintf(stderr, "created\n");
  });
  if (child.err == "no private mount namespace") GTEST_SKIP() << child.err;
  EXPECT_FALSE(child.exited);
  // For a child ended by a signal, status carries the signal number instead of an exit code.
  EXPECT_EQ(child.status, SIGABRT);
  EXPECT_EQ(child.err.find("Tcl initialization error:\n\nCan't find a usable init.tcl"), 0u)
      << child.err;
  EXPECT_NE(child.err.find("\n\nAs a workaround, set the environment variable\nTCL_LIBRARY to the "
                           "name of a directory\ncontaining an error-free init.tcl.\n\nFor more "
                           "information see the INSTALL file.\n"),
            std::string::npos)
      << child.err;
  EXPECT_EQ(child.err.find("created"), std::string::npos);
}
