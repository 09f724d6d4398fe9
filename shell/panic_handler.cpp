// The process's panic procedure: every start-up failure ends here.
#include <pthread.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include <tcl.h>

#include "shell/panic_box.h"
#include "shell/shell.h"

namespace {

const char kBoxTitle[] = "Message from Glimor";

// Set once the box is being shown: a panic raised from inside it (on the
// same thread, from the box's event loop) must not open a second one.
bool boxShowing = false;

// The thread that runs static initialisation is the one that runs main,
// the interpreter and Tk.
const pthread_t mainThread = pthread_self();

void WriteAll(int fd, const char* data, size_t length) {
  while (length > 0) {
    ssize_t written = write(fd, data, length);
    if (written <= 0) return;
    data += written;
    length -= static_cast<size_t>(written);
  }
}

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

// Writes the text and a newline to standard error in the system encoding,
// as the interpreter's own channels would (the interpreter's internal form
// differs from UTF-8 for NUL and for characters beyond the Basic
// Multilingual Plane). Uses the interpreter library's converter only, which
// takes no lock and touches no interpreter, so it is safe on any thread.
void WriteConverted(const char* text) {
  char converted[4096];
  Tcl_EncodingState state = nullptr;
  int flags = TCL_ENCODING_START | TCL_ENCODING_END;
  int left = static_cast<int>(std::strlen(text));
  while (left > 0) {
    int read = 0, wrote = 0;
    int status = Tcl_UtfToExternal(nullptr, nullptr, text, left, flags, &state, converted,
                                   sizeof converted, &read, &wrote, nullptr);
    WriteAll(STDERR_FILENO, converted, static_cast<size_t>(wrote));
    if (status != TCL_CONVERT_NOSPACE || read <= 0) break;
    text += read;
    left -= read;
    flags &= ~TCL_ENCODING_START;
  }
  WriteAll(STDERR_FILENO, "\n", 1);
}

}  // namespace

// Formats the message into a 4096-byte buffer (cut to at most 4095 bytes,
// never inside a character) and writes it to standard error. On the main
// thread it then stops the application's scripts and shows the text in the
// error box when an X display can be opened; a panic on another thread, or
// one raised while the box is being shown, touches neither the interpreter
// nor Tk. The process ends with status 1 without running exit handlers.
void PanicHandler(const char* format, ...) {
  char text[4096];
  va_list arguments;
  va_start(arguments, format);
  int length = std::vsnprintf(text, sizeof text, format, arguments);
  va_end(arguments);
  if (length < 0) text[0] = '\0';
  if (length >= static_cast<int>(sizeof text)) DropSplitCharacter(text, sizeof text - 1);

  WriteConverted(text);
  if (pthread_equal(pthread_self(), mainThread) && !boxShowing) {
    boxShowing = true;
    SilenceApplication();
    ShowPanicBox(kBoxTitle, text);
  }
  ExitImmediately(1);
}
