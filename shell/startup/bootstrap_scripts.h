// Fixed script texts that the shell evaluates during start-up. They live in
// writable storage, as the interpreter may modify a text while it evaluates.
#pragma once

// Tk 4.2 compatibility patch: sets tk_library beside tcl_library under 7.6.
extern char Tk42CompatScript[];

// Defines and runs _ZEL_PkgInit, which makes the identity procedures.
extern char IdentityScript[];

// Defines ZEL_AppendUniqueExistingReadableDirectory and ZEL_NameOfExecutable.
extern char PathProceduresScript[];

// Defines ZEL_ListLibraryCandidates.
extern char CandidateListScript[];

// Defines and runs _ZEL_Init, which searches for the script library and
// sources its initialisation script.
extern char LibraryLoaderScript[];
