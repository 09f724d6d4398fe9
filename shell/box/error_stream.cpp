// The saved error stream: a duplicate of descriptor 2 and the start-up encoding.
#include "shell/box/error_stream.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cstring>

#include <tcl.h>

namespace {

int savedFd = STDERR_FILENO;
Tcl_Encoding savedEncoding = nullptr;

}  // namespace

void SaveErrorStream() {
  int copy = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
  if (copy >= 0) savedFd = copy;
  savedEncoding = Tcl_GetEncoding(nullptr, nullptr);
}

int ErrorStreamFd() { return savedFd; }

// A stream the library set non-blocking shares that flag with the duplicate:
// a full pipe answers EAGAIN, and poll waits until the reader makes room.
void WriteErrorBytes(const char* data, size_t length) {
  while (length > 0) {
    ssize_t written = write(savedFd, data, length);
    if (written > 0) {
      data += written;
      length -= static_cast<size_t>(written);
    } else if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd ready = {savedFd, POLLOUT, 0};
      if (poll(&ready, 1, -1) < 0 && errno != EINTR) return;
    } else if (written == 0 || errno != EINTR) {
      return;
    }
  }
}

// The interpreter's internal form differs from UTF-8 for NUL and for
// characters beyond the Basic Multilingual Plane, so the text is converted
// as the interpreter's own channels would, piece by piece through a buffer
// on the stack.
void WriteErrorText(const char* text) {
  char converted[4096];
  Tcl_EncodingState state = nullptr;
  int flags = TCL_ENCODING_START | TCL_ENCODING_END;
  int left = static_cast<int>(std::strlen(text));
  while (left > 0) {
    int read = 0, wrote = 0;
    int status = Tcl_UtfToExternal(nullptr, savedEncoding, text, left, flags, &state, converted,
                                   sizeof converted, &read, &wrote, nullptr);
    WriteErrorBytes(converted, static_cast<size_t>(wrote));
    if (status != TCL_CONVERT_NOSPACE || read <= 0) break;
    text += read;
    left -= read;
    flags &= ~TCL_ENCODING_START;
  }
  WriteErrorBytes("\n", 1);
}
