// WithdrawSendNames on the test display, with a Tk main window of the test
// process itself: what it removes from the registry and what it leaves.
#include "shell/box/send_registry.h"

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>
#include <tcl.h>
#include <tk.h>

#include "tests/support/xserver.h"

namespace {

constexpr char kRegistry[] = "InterpRegistry";

// An interpreter with Tk on the test display, its application name
// "registry-test" entered in the registry by Tk itself.
class SendRegistry : public ::testing::Test {
 protected:
  void SetUp() override {
    SKIP_WITHOUT_XVFB(TestDisplay());
    setenv("DISPLAY", TestDisplay().c_str(), 1);
    Tcl_FindExecutable(nullptr);
    interp = Tcl_CreateInterp();
    Tcl_SetVar(interp, "argv0", "registry-test", TCL_GLOBAL_ONLY);
    // Tk's script library is not needed for a main window.
    char noLibrary[] = "proc tkInit {} {}";
    ASSERT_EQ(Tcl_Eval(interp, noLibrary), TCL_OK);
    ASSERT_EQ(Tk_Init(interp), TCL_OK) << Tcl_GetStringResult(interp);
    mainWindow = Tk_MainWindow(interp);
  }
  void TearDown() override {
    if (interp != nullptr) Tcl_DeleteInterp(interp);
  }
  Tcl_Interp* interp = nullptr;
  Tk_Window mainWindow = nullptr;
};

// Entries of other applications, as Tk writes them: "<window in hex> <name>\0".
std::string Others(int count) {
  std::string entries;
  for (int i = 0; i < count; ++i) {
    entries += "0x7f" + std::to_string(100000 + i) + " other application " + std::to_string(i);
    entries.push_back('\0');
  }
  return entries;
}

}  // namespace

// The registry holds this process's entry after 4.5 MB of others (more than
// a first read of the property brings): only this process's entry goes.
TEST_F(SendRegistry, RemovesOnlyThisProcessReadingTheWholeRegistry) {
  std::string registry = ReadRootProperty(TestDisplay(), kRegistry);
  ASSERT_NE(registry.find(" registry-test"), std::string::npos) << "Tk did not register";
  const std::string others = Others(130000);
  ASSERT_GT(others.size(), 4500000u);
  WriteRootProperty(TestDisplay(), kRegistry, others + registry);

  WithdrawSendNames(mainWindow);

  EXPECT_EQ(ReadRootProperty(TestDisplay(), kRegistry), others);
}

// A registry without this process's name, and no registry at all, stay as
// they are.
TEST_F(SendRegistry, LeavesARegistryWithoutItsNameAlone) {
  for (const std::string& registry : {Others(3), std::string("<none>")}) {
    WriteRootProperty(TestDisplay(), kRegistry, registry);
    WithdrawSendNames(mainWindow);
    EXPECT_EQ(ReadRootProperty(TestDisplay(), kRegistry), registry);
  }
}

// The registry's text without an application: every entry of the window
// that registered the name goes (its other interpreters too), entries
// without a blank are dropped, and a registry without the name is refused.
TEST(WithoutApplication, DropsTheWindowOfTheName) {
  using namespace std::string_literals;
  struct Case {
    std::string registry, name;
    bool removed;
    std::string kept;
  };
  const Case cases[] = {
      {"0x1 velor\0"s
       "0x1 velor #2\0"s
       "0x2 bystander\0"s,
       "velor", true, "0x2 bystander\0"s},
      {"0x2 bystander\0"s
       "0x1 velor #2\0"s,
       "velor #2", true, "0x2 bystander\0"s},
      {"garbage\0"s
       "0x1 velor\0"s
       "0x2 other"s,
       "velor", true, "0x2 other\0"s},
      {"0x2 bystander\0"s, "velor", false, "untouched"},
      {"", "velor", false, "untouched"},
  };
  for (const Case& c : cases) {
    std::string kept = "untouched";
    EXPECT_EQ(WithoutApplication(c.registry, c.name, &kept), c.removed) << c.name;
    EXPECT_EQ(kept, c.kept) << c.name;
  }
}
