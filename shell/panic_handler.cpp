// The process's panic procedure: every start-up failure ends here.
#include <unistd.h>

#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "shell/panic_box.h"
#include "shell/shell.h"

namespace {

const char kBoxTitle[] = "Message from Glimor";

volatile std::sig_atomic_t boxShowing = 0;

void WriteAll(int fd, const char* data, size_t length) {
  while (length > 0) {
    ssize_t written = write(fd, data, length);
    if (written <= 0) return;
    data += written;
    length -= static_cast<size_t>(written);
  }
}

}  // namespace

// Formats the message into a 4096-byte buffer (cut to 4095 characters),
// writes it and a newline to standard error, stops the application's
// scripts, shows the text in the error box when an X display can be opened,
// and ends the process with status 1 without running exit handlers. A panic raised while the box is being shown writes
// its text and exits at once, so the route never recurses.
void PanicHandler(const char* format, ...) {
  char text[4096];
  va_list arguments;
  va_start(arguments, format);
  std::vsnprintf(text, sizeof text, format, arguments);
  va_end(arguments);

  WriteAll(STDERR_FILENO, text, std::strlen(text));
  WriteAll(STDERR_FILENO, "\n", 1);
  if (!boxShowing) {
    boxShowing = 1;
    SilenceApplication();
    ShowPanicBox(kBoxTitle, text);
  }
  ExitImmediately(1);
}
