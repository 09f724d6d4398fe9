// Running a piece of the test in a forked child, for code that ends the process.
#pragma once

#include <functional>
#include <string>

struct ChildResult {
  bool exited = false;  // ended by exit (rather than a signal)
  int status = -1;      // exit status, or the signal
  std::string err;      // everything the child wrote to standard error
};

// Forks, runs body in the child with standard error sent to a file, ends
// the child with status 0 if body returns, and collects the outcome.
ChildResult RunInChild(const std::function<void()>& body);
