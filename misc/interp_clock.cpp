// Clock ticks of the shared interpreter and elapsed seconds.
#include "misc/interp_clock.h"

#include <time.h>

#include <tcl.h>

#include "misc/host/evaluation.h"
#include "misc/host/leading_int.h"
#include "misc/internal/clock_rounding.h"
#include "misc/shared_interp.h"

VELOR_MISC_NAMESPACE_BEGIN
using namespace internal;  // the library's own internals

namespace {

int64_t MonotonicMicroseconds() {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

// Taken before the program's static initialisation: constructors of the
// highest priority run first.
int64_t processStartMicroseconds = 0;

__attribute__((constructor(101))) void NoteProcessStart() {
  processStartMicroseconds = MonotonicMicroseconds();
}

int32_t MonotonicClicks() {
  return static_cast<int32_t>(static_cast<uint32_t>(MonotonicMicroseconds()));
}

}  // namespace

// Evaluates `clock clicks` from a heap copy and reads the result's leading
// integer, whatever the status; a failed evaluation's message thus reads as
// 0. Without an interpreter, or without memory for the copy, the monotonic
// clock answers.
int32_t ClockClicks() {
  if (zelInterp == nullptr || EvalHeapCopy(zelInterp, "clock clicks") == kNoCopy) {
    return MonotonicClicks();
  }
  return ReadLeadingInt(Tcl_GetStringResult(zelInterp));
}

double internal::RoundMillisecondsToSeconds(int32_t milliseconds) {
  return static_cast<double>((static_cast<int64_t>(milliseconds) + 500) / 1000);
}

double ElapsedSeconds() {
  int64_t elapsed = (MonotonicMicroseconds() - processStartMicroseconds) / 1000;
  return RoundMillisecondsToSeconds(static_cast<int32_t>(static_cast<uint32_t>(elapsed)));
}

VELOR_MISC_NAMESPACE_END
