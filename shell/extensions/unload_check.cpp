// glimor's unload command: Tcl's, and then a look at whether the module
// really left the process.
#include "shell/extensions/unload_check.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Wraps an interpreter's unload command so that success is reported only after checking that the
// file's mapping is gone. InstallUnloadCheck saves the existing command here and registers
// CheckedUnload in its place, which delegates through this saved copy. CheckedUnload identifies
// the file and counts its loads before delegating, then counts again and searches the process's
// mappings.
Tcl_CmdInfo tclUnload;

// A file's identity: its device and inode, and its canonical path.
struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  std::string path;
};

bool Identify(const char* file, FileIdentity* identity) {
  struct stat status;
  if (stat(file, &status) != 0) return false;
  identity->device = status.st_dev;
  identity->inode = status.st_ino;
  char canonical[PATH_MAX];
  // An empty path makes Mapped compare by device and inode alone.
  identity->path = realpath(file, canonical) != nullptr ? canonical : "";
  return true;
}

// Comparing device and inode lets different spellings of a name, or links, match one file; a name
// that stat cannot resolve never matches.
bool SameFile(const char* file, const FileIdentity& identity) {
  struct stat status;
  return stat(file, &status) == 0 && status.st_dev == identity.device &&
         status.st_ino == identity.inode;
}

// The number of loads of the file, in every interpreter, that Tcl keeps.
int LoadsOf(Tcl_Interp* interp, const FileIdentity& identity) {
  // The query overwrites the interpreter's result, so it is saved and restored: after the
  // delegated unload, its own result must still reach the caller.
  Tcl_InterpState state = Tcl_SaveInterpState(interp, TCL_OK);
  int count = 0;
  if (Tcl_Eval(interp, "info loaded") == TCL_OK) {
    Tcl_Obj* loads = Tcl_GetObjResult(interp);
    Tcl_IncrRefCount(loads);
    int length = 0;
    Tcl_Obj** items = nullptr;
    if (Tcl_ListObjGetElements(nullptr, loads, &length, &items) == TCL_OK) {
      for (int i = 0; i < length; ++i) {
        Tcl_Obj* file = nullptr;
        if (Tcl_ListObjIndex(nullptr, items[i], 0, &file) == TCL_OK && file != nullptr &&
            SameFile(Tcl_GetString(file), identity)) {
          ++count;
        }
      }
    }
    Tcl_DecrRefCount(loads);
  }
  Tcl_RestoreInterpState(interp, state);
  return count;
}

// True when /proc/self/maps shows the file mapped, by device and inode or
// by its canonical path (a replaced file shows as "<path> (deleted)").
bool Mapped(const FileIdentity& identity) {
  std::FILE* maps = std::fopen("/proc/self/maps", "re");
  if (maps == nullptr) return false;
  bool mapped = false;
  char line[PATH_MAX + 256];
  while (!mapped && std::fgets(line, sizeof line, maps) != nullptr) {
    unsigned major = 0, minor = 0;
    unsigned long long inode = 0;
    int end = 0;
    // The starred fields and %n do not add to the count, so 3 means device and inode were read.
    // From "7f00-7f10 r-xp 00000000 08:01 42   /m/x.so" come 8, 1 and 42, with end at the slash.
    if (std::sscanf(line, "%*s %*s %*s %x:%x %llu %n", &major, &minor, &inode, &end) < 3) continue;
    std::string path = line + end;
    while (!path.empty() && path.back() == '\n') path.pop_back();
    const std::string deleted = " (deleted)";
    if (path.size() > deleted.size() &&
        path.compare(path.size() - deleted.size(), deleted.size(), deleted) == 0) {
      path.resize(path.size() - deleted.size());
    }
    // A file rebuilt since it was loaded has a new inode while the mapping keeps the old one; the
    // path still matches then.
    mapped = (inode == identity.inode && makedev(major, minor) == identity.device) ||
             (!identity.path.empty() && path == identity.path);
  }
  std::fclose(maps);
  return mapped;
}

// unload ?-nocomplain? ?-keeplibrary? ?--? fileName ?packageName? ?interp?
int CheckedUnload(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
  bool keepLibrary = false;
  int at = 1;
  // Finds only the file name's position; other dashed words are left for Tcl to judge. For "unload
  // -nocomplain -- x.so", at ends as 3.
  for (; at < objc; ++at) {
    const char* word = Tcl_GetString(objv[at]);
    if (std::strcmp(word, "-keeplibrary") == 0) {
      keepLibrary = true;
    } else if (std::strcmp(word, "--") == 0) {
      ++at;
      break;
    } else if (word[0] != '-') {
      break;
    }
  }
  FileIdentity identity;
  // Exactly one load is required, since any other would rightly keep the file mapped.
  bool check = !keepLibrary && at < objc && Identify(Tcl_GetString(objv[at]), &identity) &&
               LoadsOf(interp, identity) == 1;
  int status = tclUnload.objProc(tclUnload.objClientData, interp, objc, objv);
  if (status != TCL_OK || !check || LoadsOf(interp, identity) != 0 || !Mapped(identity)) {
    return status;
  }
  // Tcl has already released the module here; the error reports that and does not undo it.
  Tcl_ResetResult(interp);
  Tcl_AppendResult(interp, "file \"", Tcl_GetString(objv[at]),
                   "\" stays mapped after unload, so loading it again, rebuilt or not, runs its "
                   "old code: it holds a process-unique symbol (g++ makes one for an inline "
                   "variable or a static of an inline function), or something else keeps it "
                   "open; compile it with -fno-gnu-unique",
                   static_cast<char*>(nullptr));
  Tcl_SetErrorCode(interp, "VELOR", "UNLOAD", "MAPPED", static_cast<char*>(nullptr));
  return TCL_ERROR;
}

}  // namespace

void InstallUnloadCheck(Tcl_Interp* interp) {
  // The copy must precede the registration, which replaces the command of that name.
  if (Tcl_GetCommandInfo(interp, "unload", &tclUnload) == 0 || tclUnload.objProc == nullptr) return;
  Tcl_CreateObjCommand(interp, "unload", CheckedUnload, nullptr, nullptr);
}
