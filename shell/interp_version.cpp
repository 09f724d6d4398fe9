// Parsing and comparison of the running interpreter's version.
#include "shell/interp_version.h"

#include <cstring>
#include <new>

#include "misc/misc.h"

InterpVersion zelInterpVersion = {0, 0, 0, 0};

namespace {

const char kMarkUpPatchLevel[] =
    "regsub -all -- {[.abp]} [info patchlevel] {:&:} junk ; set junk";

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

// Evaluates the mark-up script from a heap copy (the interpreter may write
// into the text it evaluates), then reads the tokens of its result. The
// evaluation's status is deliberately not examined: whatever the result
// holds is parsed.
void ParseInterpVersion(Tcl_Interp* interp, InterpVersion* version) {
  char* script = new (std::nothrow) char[sizeof kMarkUpPatchLevel];
  if (script != nullptr) {
    std::memcpy(script, kMarkUpPatchLevel, sizeof kMarkUpPatchLevel);
    Tcl_Eval(interp, script);
    delete[] script;
  }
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

int CompareInterpVersion(const InterpVersion* version, int major, int minor,
                         int kind, int serial) {
  const int32_t mine[] = {version->major, version->minor, version->kind,
                          version->serial};
  const int32_t theirs[] = {major, minor, kind, serial};
  for (int i = 0; i < 4; ++i) {
    if (mine[i] < theirs[i]) return -1;
    if (mine[i] > theirs[i]) return 1;
  }
  return 0;
}
