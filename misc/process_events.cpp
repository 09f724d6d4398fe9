// Pending events of the shared interpreter, processed on request.
#include "misc/process_events.h"

#include "misc/host/evaluation.h"
#include "misc/shared_interp.h"

VELOR_MISC_NAMESPACE_BEGIN
using namespace internal;  // the library's own internals

// Evaluates `update` (or `update idletasks`) from a heap copy; status and
// result are ignored.
void ProcessEvents(int idleOnly) {
  if (zelInterp == nullptr) return;
  EvalHeapCopy(zelInterp, idleOnly ? "update idletasks" : "update");
}

VELOR_MISC_NAMESPACE_END
