// The immediate exit of the panic route and the box.
#include "shell/box/exit_immediately.h"

#include <unistd.h>

void ExitImmediately(int status) { _exit(status); }
