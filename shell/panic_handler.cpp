// The process's panic procedure: every start-up failure ends here.
#include <pthread.h>
#include <signal.h>

#include <cstdarg>
#include <cstdio>

#include <tcl.h>

#include "shell/application_silence.h"
#include "shell/box_image.h"
#include "shell/error_stream.h"
#include "shell/panic_box.h"
#include "shell/panic_route.h"
#include "shell/well_formed_text.h"
#include "shell/whole_characters.h"

namespace {

// Set once the box is being shown: a panic raised from inside it (on the
// same thread, from the box's event loop in this process) must not open a
// second one.
bool boxShowing = false;

// The thread that runs static initialisation is the one that runs main,
// the interpreter and Tk.
const pthread_t mainThread = pthread_self();

}  // namespace

// The text is formatted into a 4096-byte buffer on the stack. The exec of
// the box image, which ends every thread, may be made from any thread; the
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

  WriteErrorText(shown);
  const bool onMainThread = pthread_equal(pthread_self(), mainThread);
  if (!onMainThread || !boxShowing) ExecBoxImage(kBoxTitle, shown, ErrorStreamFd());
  if (onMainThread && !boxShowing) {
    boxShowing = true;
    SilenceApplication();
    ShowPanicBox(kBoxTitle, shown, false);
  }
  ExitImmediately(1);
}
