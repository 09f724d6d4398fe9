// Identification of a reporting class: name, maintainer, revision, date.
#pragma once

#include "misc/version.h"

VELOR_MISC_NAMESPACE_BEGIN

// Four constant texts naming a class; the record only refers to them. Each
// reporting class has one, a constant made before any code runs.
struct ClassInfo {
  constexpr ClassInfo(const char* className, const char* maintainer,
                      const char* revision, const char* revisionDate)
      : className(className),
        maintainer(maintainer),
        revision(revision),
        revisionDate(revisionDate) {}

  const char* className;
  const char* maintainer;
  const char* revision;
  const char* revisionDate;
};

VELOR_MISC_NAMESPACE_END
