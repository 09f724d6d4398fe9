// Detaching standard input: the program takes no input from it.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "shell/startup.h"

// Replaces file descriptor 0 by /dev/null, or, where that cannot be opened
// or is no device (a regular file left in its place holds whatever was
// written to it), by the read end of an empty pipe whose write end is
// closed. Either reads end of file at once. The toolkit's main routine would otherwise evaluate
// every line arriving on standard input as a command, and a program started
// in the background from a terminal would be stopped for reading it.
void DetachStandardInput() {
  int empty = open("/dev/null", O_RDONLY | O_CLOEXEC);
  struct stat device;
  if (empty >= 0 && (fstat(empty, &device) != 0 || !S_ISCHR(device.st_mode))) {
    close(empty);
    empty = -1;
  }
  if (empty < 0) {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) return;
    close(ends[1]);
    empty = ends[0];
  }
  if (empty != STDIN_FILENO) {
    dup2(empty, STDIN_FILENO);
    close(empty);
  }
}
