// The fixed identities of the support library's own fatal reports
// (internal): the method text and line number that each report names.
#pragma once

#include "misc/class_info.h"
#include "misc/version.h"

VELOR_MISC_NAMESPACE_BEGIN
namespace internal {

// The module every report of the library names as its file.
constexpr char kMiscModule[] = "misc";

// A report's method text and line. The line is part of the report's fixed
// identity, kept from the library's first release; it is not a position in
// today's sources.
struct ReportIdentity {
  const char* method;
  int line;
};

// Makes the class's fatal report with the identity and the message text
// (exit code -1); never returns.
[[noreturn]] void ReportMiscFatal(const ClassInfo& info, const ReportIdentity& identity,
                                  const char* message);

}  // namespace internal
VELOR_MISC_NAMESPACE_END
