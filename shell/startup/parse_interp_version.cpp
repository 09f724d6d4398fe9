// Parsing the running interpreter's version from its patch level.
#include "shell/startup/parse_interp_version.h"

#include "misc/host/evaluation.h"
#include "misc/host/leading_int.h"

using velor::misc::InterpVersion;
using velor::misc::internal::EvalHeapCopy;
using velor::misc::internal::ReadLeadingInt;

namespace {

const char kMarkUpPatchLevel[] = "regsub -all -- {[.abp]} [info patchlevel] {:&:} junk ; set junk";

bool IsSeparator(char c) { return c == ':' || c == '.'; }

// Returns the start of the next token at or after text, or null at the end.
const char* NextToken(const char* text) {
  while (*text != '\0' && IsSeparator(*text)) ++text;
  return *text == '\0' ? nullptr : text;
}

const char* SkipToken(const char* token) {
  while (*token != '\0' && !IsSeparator(*token)) ++token;
  return token;
}

}  // namespace

// Evaluates the mark-up script from a heap copy, then reads the tokens of its result. The
// evaluation's status is deliberately not examined: whatever the result
// holds is parsed.
void ParseInterpVersion(Tcl_Interp* interp, InterpVersion* version) {
  EvalHeapCopy(interp, kMarkUpPatchLevel);
  const char* text = Tcl_GetStringResult(interp);

  *version = InterpVersion{0, 0, 0, 0};
  const char* token = NextToken(text);
  if (token == nullptr) return;
  version->major = ReadLeadingInt(token);
  token = NextToken(SkipToken(token));
  if (token == nullptr) return;
  version->minor = ReadLeadingInt(token);
  token = NextToken(SkipToken(token));
  if (token == nullptr) {
    version->kind = 2;
    version->serial = 0;
    return;
  }
  version->kind = *token == 'a' ? 0 : *token == 'b' ? 1 : 2;
  token = NextToken(SkipToken(token));
  if (token != nullptr) version->serial = ReadLeadingInt(token);
}
