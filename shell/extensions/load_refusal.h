// What the load check's audit module hands glimor about a module it refused.
#pragma once

// The name of the variable, of type LoadRefusalQuery, that glimor exports
// and the audit module sets, before glimor is relocated, to its query.
#define GLIMOR_LOAD_REFUSAL_QUERY "glimor_load_refusal_query"

// The last refusal made on one thread, as the audit module keeps it. All
// texts are NUL-terminated (cut at their size).
struct LoadRefusal {
  // Nonzero from the refusal until the next object the thread's loader
  // looks for: the loader's failure that follows is this refusal's.
  int pending;
  // 'V' for a module of another version, 'P' for a private copy.
  char kind;
  // The library version the refused module carries.
  char version[32];
  // The name the loader was looking for, as it was asked (a bare name,
  // a path, a $ORIGIN/ name).
  char requested[4096];
  // The file that was refused.
  char path[4096];
  // The module whose DT_NEEDED entry named it, or "" when it was asked for
  // by dlopen itself.
  char neededBy[4096];
};

// Returns the refusal record of the thread whose kernel thread id is
// thread, or null when that thread has none; the record stays valid for the
// process's life and only that thread's loads change it. clear nonzero
// marks it no longer pending. Called by the thread itself.
using LoadRefusalQuery = LoadRefusal* (*)(int thread, int clear);
