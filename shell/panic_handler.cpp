// The process's panic procedure: every start-up failure ends here.
#include <pthread.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include <tcl.h>

#include "shell/application_silence.h"
#include "shell/box_image.h"
#include "shell/error_stream.h"
#include "shell/panic_box.h"
#include "shell/panic_route.h"

namespace {

// Set once the box is being shown: a panic raised from inside it (on the
// same thread, from the box's event loop in this process) must not open a
// second one.
bool boxShowing = false;

// The thread that runs static initialisation is the one that runs main,
// the interpreter and Tk.
const pthread_t mainThread = pthread_self();

bool IsContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// The number of bytes of the sequence that the lead byte begins.
size_t SequenceLength(unsigned char lead) {
  if (lead >= 0xF0) return 4;
  if (lead >= 0xE0) return 3;
  if (lead >= 0xC0) return 2;
  return 1;
}

// Drops a character that the cut at the end of the text split: an
// unfinished sequence, and a high surrogate left without its low half
// (the interpreter keeps characters beyond the Basic Multilingual Plane as
// two three-byte halves).
void DropSplitCharacter(char* text, size_t length) {
  auto bytes = reinterpret_cast<unsigned char*>(text);
  size_t lead = length;
  while (lead > 0 && length - lead < 4 && IsContinuation(bytes[lead - 1])) --lead;
  if (lead > 0 && !IsContinuation(bytes[lead - 1])) {
    --lead;
    if (lead + SequenceLength(bytes[lead]) > length) length = lead;
  }
  if (length >= 3 && bytes[length - 3] == 0xED && (bytes[length - 2] & 0xF0) == 0xA0) length -= 3;
  text[length] = '\0';
}

}  // namespace

// The text is formatted into a 4096-byte buffer on the stack. A panic on
// another thread, or one raised while the box is being shown in this
// process, touches neither the interpreter nor Tk.
void PanicHandler(const char* format, ...) {
  char text[4096];
  va_list arguments;
  va_start(arguments, format);
  int length = std::vsnprintf(text, sizeof text, format, arguments);
  va_end(arguments);
  if (length < 0) text[0] = '\0';
  if (length >= static_cast<int>(sizeof text)) DropSplitCharacter(text, sizeof text - 1);

  WriteErrorText(text);
  if (pthread_equal(pthread_self(), mainThread) && !boxShowing) {
    boxShowing = true;
    ExecBoxImage(kBoxTitle, text);
    SilenceApplication();
    ShowPanicBox(kBoxTitle, text);
  }
  ExitImmediately(1);
}
