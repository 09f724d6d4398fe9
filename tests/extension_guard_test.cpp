// glimor's load check: what it reads from a module's file, which library
// versions it accepts, where it finds a bare name, and its dlopen, in
// process with real Tcl interpreters.
#include "shell/extensions/extension_guard.h"

#include <dlfcn.h>
#include <elf.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include <gtest/gtest.h>
#include <tcl.h>

#include "misc/version.h"
#include "shell/extensions/extension_file.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_interp.h"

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
    "its copy of the Velor support library is private (linked with -Bsymbolic, --exclude-libs "
    "or a version script that hides the library's symbols), so it would not share glimor's "
    "interpreter, message log and reports; link it without those options";
const char kVersionReason[] =
    "it was built with version 0.1.0 of the Velor support library, and this glimor carries "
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

// (A bare name found through LD_LIBRARY_PATH: the SDK tests, which start glimor with one.)
TEST(LocateModule, PathsAsGivenLoadedAndMissingNamesNot) {
  std::string path;
  ASSERT_TRUE(LocateModule("./relative/lib.so", &path));
  EXPECT_EQ(path, "./relative/lib.so");
  EXPECT_FALSE(LocateModule("libtcl8.6.so", &path)) << "loaded already: " << path;
  EXPECT_FALSE(LocateModule("libvelor-nowhere.so", &path)) << path;
}

// The refusal comes from dlopen itself, whichever interpreter's load calls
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
    std::string expected = "1 {couldn't load file \"" + file +
                           "\": " + (isPrivate ? kPrivateReason : kVersionReason) +
                           "} {VELOR LOAD " + (isPrivate ? "PRIVATE 0.0.0}" : "VERSION 0.1.0}");
    EXPECT_EQ(Tcl_GetString(result), expected) << i;
  }

  std::string threadError;
  std::thread worker([&] {
    void* handle = dlopen(PRIVATE_NOTE_MODULE, RTLD_NOW);
    const char* error = dlerror();
    threadError = handle == nullptr && error != nullptr ? error : "loaded";
  });
  worker.join();
  EXPECT_EQ(threadError, kPrivateReason);
  EXPECT_EQ(dlerror(), nullptr) << "the refusal is reported once";
  EXPECT_EQ(getenv("VELOR_NOTE_MODULE_RAN"), nullptr) << "a refused module ran";

  void* accepted = dlopen(NOTE_MODULE, RTLD_NOW);
  ASSERT_NE(accepted, nullptr) << dlerror();
  EXPECT_NE(getenv("VELOR_NOTE_MODULE_RAN"), nullptr);
  dlclose(accepted);
}
