// The process's panic procedure: every start-up failure ends here.
#include "shell/startup/panic_handler.h"

#include <signal.h>

#include <cstdarg>
#include <cstdio>

#include <tcl.h>

#include "misc/host/main_thread.h"
#include "shell/box/application_silence.h"
#include "shell/box/error_box.h"
#include "shell/box/error_box_exec.h"
#include "shell/box/error_stream.h"
#include "shell/box/exit_immediately.h"
#include "shell/box/whole_characters.h"
#include "shell/crash/error_capture.h"
#include "shell/startup/well_formed_text.h"

using velor::misc::internal::OnMainThread;

namespace {

// Set once the box is being shown: a panic raised from inside it (on the
// same thread, from the box's event loop in this process) must not open a
// second one.
bool boxShowing = false;

}  // namespace

// The text is formatted into a 4096-byte buffer on the stack. The exec of
// the box process, which ends every thread, may be made from any thread; the
// box in this process only from the main thread: a panic on another thread,
// or one raised while the box is being shown in this process, touches
// neither the interpreter nor Tk.
void PanicHandler(const char* format, ...) {
  char text[4096];
  va_list arguments;
  va_start(arguments, format);
  int length = std::vsnprintf(text, sizeof text, format, arguments);
  va_end(arguments);
  if (length < 0) text[0] = '\0';
  if (length >= static_cast<int>(sizeof text)) {
    text[WholeCharacterLength(text, sizeof text - 1)] = '\0';
  }
  // Standard error and the box show the same text, in which no byte that
  // begins no character is left (Tk would show nothing of such a text).
  char shown[sizeof text];
  WellFormedText(text, shown, sizeof shown);

  // What the library wrote to standard error before comes first.
  WaitForCapturedError(200);
  WriteErrorText(shown);
  const bool onMainThread = OnMainThread();
  if (!onMainThread || !boxShowing) ExecErrorBox(kBoxTitle, shown, ErrorStreamFd());
  if (onMainThread && !boxShowing) {
    boxShowing = true;
    SilenceApplication();
    ShowErrorBox(kBoxTitle, shown, false);
  }
  ExitImmediately(1);
}
