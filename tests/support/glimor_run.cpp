// glimor as a child process of a test.
#include "tests/support/glimor_run.h"

#include <signal.h>
#include <sys/wait.h>

#include "tests/support/xserver.h"

GlimorOutcome RunGlimor(const GlimorLaunch& launch) {
  ProcessOptions options;
  options.argv.push_back(launch.binary);
  options.argv.insert(options.argv.end(), launch.args.begin(), launch.args.end());
  options.env = launch.env;
  options.cwd = launch.cwd;
  options.input = launch.input;
  options.timeoutSeconds = launch.timeoutSeconds;
  GlimorOutcome outcome;
  if (launch.withDisplay) {
    const std::string& display = launch.display.empty() ? TestDisplay() : launch.display;
    options.env["DISPLAY"] = display;
    options.whileRunning = [&](pid_t pid) {
      std::string id = WaitForWindow(display, "Message from Glimor", 0);
      if (id.empty()) return true;
      outcome.boxShown = true;
      if (launch.whileBoxShown) launch.whileBoxShown(pid, id);
      outcome.aliveWithBox = StillRunning(pid);
      PressKey(display, "Return", id);
      return false;
    };
  }
  static_cast<ProcessResult&>(outcome) = RunProcess(options);
  return outcome;
}

bool StillRunning(pid_t pid) {
  siginfo_t info = {};
  if (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0) return false;
  return info.si_pid == 0;
}

MainWindowAnswers StartAndAsk(const std::string& binary,
                              const std::vector<std::string>& commands) {
  MainWindowAnswers result;
  ProcessOptions options;
  options.argv = {binary};
  options.env = BaseEnvironment();
  options.env["DISPLAY"] = TestDisplay();
  options.whileRunning = [&](pid_t) {
    if (WaitForWindow(TestDisplay(), "Glimor", 0).empty()) return true;
    result.window = true;
    for (const std::string& command : commands) {
      result.answers.push_back(AskGlimor(TestDisplay(), command));
    }
    AskGlimor(TestDisplay(), "after 100 ZEL_Quit");
    return false;
  };
  result.run = RunProcess(options);
  return result;
}

std::string SystemLibraryParent() {
  return ShellOutput("echo 'puts [file dirname [info library]]' | tclsh8.6");
}
