// glimor's unload command: Tcl's, failing when the module it released stays
// mapped in the process.
#include "shell/unload_check.h"

#include <dlfcn.h>

#include <string>

#include <gtest/gtest.h>

#include "tests/support/test_interp.h"

namespace {

// Whether the loader still has the file mapped (asked without loading it).
bool StillMapped(const char* file) {
  void* handle = dlopen(file, RTLD_LAZY | RTLD_NOLOAD);
  if (handle != nullptr) dlclose(handle);
  return handle != nullptr;
}

}  // namespace

// The module with a process-unique symbol stays mapped after its last
// unload: the command fails with the reason and the flag. Kept on purpose
// (-keeplibrary), or loaded in another interpreter too, nothing is wrong;
// a module that leaves unloads as Tcl's unload does.
TEST(CheckedUnload, FailsOnlyWhenTheReleasedModuleStaysMapped) {
  TestInterp interp;
  TestInterp other;
  InstallUnloadCheck(interp.get());
  const std::string sticky = UNLOAD_STICKY, plain = UNLOAD_PLAIN;

  interp.Eval("load {" + plain + "} Unloadmodule");
  EXPECT_EQ(interp.Eval("unload {" + plain + "}"), "");
  EXPECT_FALSE(StillMapped(plain.c_str()));
  interp.Eval("load {" + plain + "} Unloadmodule");
  EXPECT_EQ(interp.Eval("unload -keeplibrary -- {" + plain + "}"), "");
  EXPECT_TRUE(StillMapped(plain.c_str()));

  interp.Eval("load {" + sticky + "} Unloadmodule");
  ASSERT_EQ(Tcl_Eval(other.get(), ("load {" + sticky + "} Unloadmodule").c_str()), TCL_OK);
  EXPECT_EQ(interp.Eval("unload {" + sticky + "}"), "") << "still loaded in the other interpreter";
  ASSERT_EQ(Tcl_Eval(other.get(), ("unload {" + sticky + "}").c_str()), TCL_OK);
  interp.Eval("load {" + sticky + "} Unloadmodule");
  const int code = Tcl_EvalEx(interp.get(), ("unload {" + sticky + "}").c_str(), -1, 0);
  if (!StillMapped(sticky.c_str())) {
    EXPECT_EQ(code, TCL_OK) << Tcl_GetStringResult(interp.get());
    GTEST_SKIP() << "this compiler made no process-unique symbol";
  }
  ASSERT_EQ(code, TCL_ERROR);
  const std::string message = Tcl_GetStringResult(interp.get());
  EXPECT_EQ(message, "file \"" + sticky +
                         "\" stays mapped after unload, so loading it again, rebuilt or not, runs "
                         "its old code: it holds a process-unique symbol (g++ makes one for an "
                         "inline variable or a static of an inline function), or something else "
                         "keeps it open; compile it with -fno-gnu-unique");
  EXPECT_STREQ(Tcl_GetVar(interp.get(), "errorCode", TCL_GLOBAL_ONLY), "VELOR UNLOAD MAPPED");
  EXPECT_EQ(interp.Eval("lsearch -index 0 [info loaded] {" + sticky + "}"), "-1")
      << "Tcl's part of the unload was done";
}
