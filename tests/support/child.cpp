// Forked children with their standard error collected.
#include "tests/support/child.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

ChildResult RunInChild(const std::function<void()>& body) {
  // Standard error still buffered at the fork would be duplicated in the child, whose own flush
  // would then add it to err.
  std::fflush(stdout);
  std::fflush(stderr);
  FILE* capture = std::tmpfile();
  if (capture == nullptr) std::abort();
  pid_t pid = fork();
  if (pid == 0) {
    dup2(fileno(capture), STDERR_FILENO);
    body();
    std::fflush(stderr);
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ChildResult result;
  result.exited = WIFEXITED(status);
  result.status = result.exited ? WEXITSTATUS(status) : WTERMSIG(status);
  // The child wrote through the same open file description, so the shared offset stands at the end
  // of its output.
  std::rewind(capture);
  char buffer[65536];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, capture)) > 0) result.err.append(buffer, n);
  std::fclose(capture);
  return result;
}
