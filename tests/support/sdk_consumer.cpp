// Out-of-tree consumers of an installed SDK.
#include "tests/support/sdk_consumer.h"

#include <gtest/gtest.h>

#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

// Builds a project against an installed SDK and checks the example tool's output, both through the
// child-process helpers. The configure step's standard output is discarded, but its errors are
// kept for the failure text.
std::string BuildConsumer(const std::string& source, const std::string& build,
                          const std::string& prefix) {
  ProcessResult run = RunShell(
      CMAKE_COMMAND " " CONSUMER_CMAKE_ARGS " -S " + ShellQuote(source) + " -B " +
      ShellQuote(build) + " -DCMAKE_PREFIX_PATH=" + ShellQuote(prefix) +
      " '-DCMAKE_CXX_FLAGS=-Wall -Wextra -Werror' >/dev/null && " CMAKE_COMMAND " --build " +
      ShellQuote(build) + " 2>&1");
  return run.exited && run.status == 0 ? run.out : "FAILED: " + run.out + run.err;
}

void ExpectToolReadsNumbers(const std::string& tool) {
  TempDir data;
  std::string dir = data / "two words";
  WriteFile(dir + "/numbers.txt", kNumbers);
  ProcessOptions options;
  options.argv = {tool, dir, "numbers.txt"};
  options.env = BaseEnvironment();  // no DISPLAY
  ProcessResult run = RunProcess(options);
  EXPECT_TRUE(run.exited) << run.err;
  EXPECT_EQ(run.status, 2) << run.err;
  EXPECT_EQ(run.out, "reading " + dir + "/numbers.txt\n" + kNumbersOutput);
  for (const std::string& line : {"4 of " + dir + "/numbers.txt holds no number: not a number",
                                  "5 of " + dir + "/numbers.txt holds no number: 1-2"}) {
    EXPECT_NE(run.err.find("ZEL_NonFatalError {line " + line + "} {} 0\n"), std::string::npos)
        << run.err;
  }
}
