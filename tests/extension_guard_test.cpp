// The guarded load command of glimor: what it reads from a module's file,
// which library versions it accepts, and what it refuses, in process with
// a real Tcl interpreter.
#include "shell/extension_guard.h"

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <tcl.h>

#include "misc/misc.h"
#include "shell/extension_file.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_interp.h"

namespace {

// The dynamic symbol of the library's version function in this build.
std::string VersionSymbol() {
  return "_ZN5velor4misc" + std::to_string(std::strlen(VELOR_MISC_ABI_NAME)) + VELOR_MISC_ABI_NAME +
         "14LibraryVersionEv";
}

}  // namespace

// Two modules made of the SDK's note file and the stubs archive, one linked
// as velor_add_extension links, one with --exclude-libs,ALL; the test
// program itself (no note) and a text file.
TEST(ReadExtensionFile, ReadsTheNoteAndWhetherTheCopyBinds) {
  TempDir dir;
  WriteFile(dir / "text.so",
            "not an ELF file at all, but long enough to hold a header............\n");
  struct Case {
    std::string path;
    bool read;
    bool carries;
    std::string version;
    bool binds;
  } cases[] = {
      {NOTE_MODULE, true, true, "0.0.0", true},
      {PRIVATE_NOTE_MODULE, true, true, "0.0.0", false},
      {"/proc/self/exe", true, false, "", false},
      {dir / "text.so", false, false, "", false},
      {dir / "missing.so", false, false, "", false},
  };
  for (const Case& c : cases) {
    ExtensionFile file;
    EXPECT_EQ(ReadExtensionFile(c.path.c_str(), VersionSymbol(), &file), c.read) << c.path;
    EXPECT_EQ(file.carriesLibrary, c.carries) << c.path;
    EXPECT_EQ(file.version, c.version) << c.path;
    EXPECT_EQ(file.bindsToHost, c.binds) << c.path;
  }
  ExtensionFile file;
  ASSERT_TRUE(ReadExtensionFile(NOTE_MODULE, "_ZN5velor4misc6v9_9_914LibraryVersionEv", &file));
  EXPECT_FALSE(file.bindsToHost) << "bound to a version function the module does not name";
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
    ExtensionFile file;
    if (ReadExtensionFile(path.c_str(), VersionSymbol(), &file) && file.carriesLibrary) {
      EXPECT_EQ(file.version, "0.0.0") << what;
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

// The guarded load refuses a private copy with its own error, and leaves
// every other call (a module it accepts, a static package, wrong
// arguments) to the interpreter's load, whose messages (shown up to their
// first variable part) stay its own.
TEST(GuardExtensionLoading, RefusesPrivateCopiesAndPassesTheRestOn) {
  TestInterp interp;
  GuardExtensionLoading(interp.get());
  GuardExtensionLoading(interp.get());  // twice: still one guard
  struct Case {
    std::vector<std::string> words;
    std::string result;
  } cases[] = {
      {{"load", "-global", "--", PRIVATE_NOTE_MODULE, "Probe"},
       "couldn't load file \"" PRIVATE_NOTE_MODULE "\": its copy of the Velor support library is "
       "private (linked with -Bsymbolic, --exclude-libs or a version script that hides the "
       "library's symbols), so it would not share glimor's interpreter, message log and "
       "reports; link it without those options"},
      {{"load", NOTE_MODULE, "Probe"}, "cannot find symbol \"Probe_Init\""},
      {{"load"},
       "wrong # args: should be \"load ?-global? ?-lazy? ?--? fileName ?packageName? ?interp?\""},
      {{"load", "", "Nothing"}, "package \"Nothing\" isn't loaded statically"},
  };
  for (const Case& c : cases) {
    std::vector<Tcl_Obj*> words;
    for (const std::string& word : c.words) words.push_back(Tcl_NewStringObj(word.c_str(), -1));
    Tcl_Obj* command = Tcl_NewListObj(static_cast<int>(words.size()), words.data());
    Tcl_IncrRefCount(command);
    EXPECT_EQ(Tcl_EvalObjEx(interp.get(), command, 0), TCL_ERROR) << c.result;
    EXPECT_EQ(std::string(Tcl_GetStringResult(interp.get())).substr(0, c.result.size()), c.result);
    Tcl_DecrRefCount(command);
  }
}
