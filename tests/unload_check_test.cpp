// glimor's unload command: Tcl's, failing when the module it released stays
// mapped in the process.
#include "shell/extensions/unload_check.h"

#include <dlfcn.h>

#include <string>

#include <gtest/gtest.h>

#include "tests/support/process.h"
#include "tests/support/test_interp.h"

namespace {

// Whether the loader still has the file mapped (asked without loading it).
bool StillMapped(const char* file) {
  void* handle = dlopen(file, RTLD_LAZY | RTLD_NOLOAD);
  if (handle != nullptr) dlclose(handle);
  return handle != nullptr;
}

// Whether nm lists a process-unique symbol ("u") among the file's dynamic
// symbols: the loader never unmaps such a module.
bool HoldsUniqueSymbol(const std::string& file) {
  return !ShellOutput(std::string(NM) + " -D --defined-only " + ShellQuote(file) +
                      " | awk '$2 == \"u\"'")
              .empty();
}

}  // namespace

// A module that stays mapped after its last unload (marked nodelete, or
// holding a process-unique symbol): the command fails with the reason and
// the flag. Kept on purpose (-keeplibrary), or loaded in another interpreter
// too, nothing is wrong; a module that leaves unloads as Tcl's unload does.
TEST(CheckedUnload, FailsOnlyWhenTheReleasedModuleStaysMapped) {
  TestInterp interp;
  TestInterp other;
  InstallUnloadCheck(interp.get());
  const std::string plain = UNLOAD_PLAIN;

  interp.Eval("load {" + plain + "} Unloadmodule");
  EXPECT_EQ(interp.Eval("unload {" + plain + "}"), "");
  EXPECT_FALSE(StillMapped(plain.c_str()));
  interp.Eval("load {" + plain + "} Unloadmodule");
  EXPECT_EQ(interp.Eval("unload -keeplibrary -- {" + plain + "}"), "");
  EXPECT_TRUE(StillMapped(plain.c_str()));

  struct Case {
    const char* name;
    std::string file;
    bool staysMapped;
  };
  const std::string unique = UNLOAD_UNIQUE;
  const Case cases[] = {
      {"linked -z nodelete", UNLOAD_NODELETE, true},
      {"an inline function's static, as the compiler made it", unique, HoldsUniqueSymbol(unique)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    interp.Eval("load {" + c.file + "} Unloadmodule");
    ASSERT_EQ(Tcl_Eval(other.get(), ("load {" + c.file + "} Unloadmodule").c_str()), TCL_OK);
    EXPECT_EQ(interp.Eval("unload {" + c.file + "}"), "")
        << "still loaded in the other interpreter";
    ASSERT_EQ(Tcl_Eval(other.get(), ("unload {" + c.file + "}").c_str()), TCL_OK);
    interp.Eval("load {" + c.file + "} Unloadmodule");
    if (!c.staysMapped) {
      EXPECT_EQ(interp.Eval("unload {" + c.file + "}"), "");
      EXPECT_FALSE(StillMapped(c.file.c_str()));
      continue;
    }
    EXPECT_EQ(interp.EvalError("unload {" + c.file + "}"),
              "file \"" + c.file +
                  "\" stays mapped after unload, so loading it again, rebuilt or not, runs "
                  "its old code: it holds a process-unique symbol (g++ makes one for an "
                  "inline variable or a static of an inline function), or something else "
                  "keeps it open; compile it with -fno-gnu-unique");
    EXPECT_STREQ(Tcl_GetVar(interp.get(), "errorCode", TCL_GLOBAL_ONLY), "VELOR UNLOAD MAPPED");
    EXPECT_EQ(interp.Eval("lsearch -index 0 [info loaded] {" + c.file + "}"), "-1")
        << "Tcl's part of the unload was done";
    EXPECT_TRUE(StillMapped(c.file.c_str()));
  }
}
