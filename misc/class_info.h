// Identification of a reporting class: name, maintainer, revision, date.
#pragma once

/// @file
/// Identification of a reporting class: name, maintainer, revision, date.

#include "misc/version.h"

VELOR_MISC_NAMESPACE_BEGIN

/// Four constant texts naming a class, for the header of its reports. The
/// record only refers to the texts, which must outlive it (string
/// literals). Each reporting class has one, a constant made before any code
/// runs.
struct ClassInfo {
  /// Makes the record from the four texts; nothing is copied.
  constexpr ClassInfo(const char* name, const char* maintainedBy, const char* revisionNumber,
                      const char* dateOfRevision)
      : className(name),
        maintainer(maintainedBy),
        revision(revisionNumber),
        revisionDate(dateOfRevision) {}

  /// The class's name, as the reports' "in Class::method" names it.
  const char* className;
  /// Who maintains the class (name and address).
  const char* maintainer;
  /// The class's revision, for instance "1.0.0".
  const char* revision;
  /// The date of that revision, for instance "18-Mar-1997".
  const char* revisionDate;
};

VELOR_MISC_NAMESPACE_END
