// Detaching standard input: the program takes no input from it.
#include "shell/box/standard_input.h"

#include <fcntl.h>
#include <unistd.h>

// Replaces file descriptor 0 by /dev/null, or, where that cannot be opened,
// by the read end of an empty pipe whose write end is closed. Either reads
// end of file at once. The toolkit's main routine would otherwise evaluate
// every line arriving on standard input as a command, and a program started
// in the background from a terminal would be stopped for reading it.
void DetachStandardInput() {
  int empty = open("/dev/null", O_RDONLY | O_CLOEXEC);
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
