// Detaching standard input: the program takes no input from it.
#include "shell/box/standard_input.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

// /dev/null, when that name is the null device (character device 1, 3): in
// some containers and chroots, or after a tool wrote its output "to
// /dev/null" where the device was missing, it is a regular file, which may
// hold anything.
int OpenNullDevice() {
  int fd = open("/dev/null", O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return -1;
  struct stat info;
  if (fstat(fd, &info) == 0 && S_ISCHR(info.st_mode) && info.st_rdev == makedev(1, 3)) {
    return fd;
  }
  close(fd);
  return -1;
}

}  // namespace

// Replaces file descriptor 0 by the null device, or, where there is none,
// by the read end of an empty pipe whose write end is closed. Either reads
// end of file at once and can never hold a command. The toolkit's main
// routine would otherwise evaluate every line arriving on standard input as
// a command, and a program started in the background from a terminal would
// be stopped for reading it.
void DetachStandardInput() {
  int empty = OpenNullDevice();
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
