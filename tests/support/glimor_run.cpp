// glimor as a child process of a test.
#include "tests/support/glimor_run.h"

#include <signal.h>
#include <sys/wait.h>

#include "tests/support/xserver.h"

std::map<std::string, std::string> GlimorEnvironment(const std::string& tcltk) {
  std::map<std::string, std::string> env = BaseEnvironment();
  env["TCL_LIBRARY"] = tcltk + "/tcl8.6";
  env["TK_LIBRARY"] = tcltk + "/tk8.6";
  return env;
}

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
    if (!launch.waitFor.empty()) {
      // Each call looks for the window once, with a zero timeout: true means it is not there yet,
      // false that it has been dealt with.
      options.whileRunning = [&](pid_t pid) {
        std::string id = WaitForWindow(display, launch.waitFor, 0);
        if (id.empty()) return true;
        outcome.shown = true;
        if (launch.whileShown) launch.whileShown(pid, id);
        // Taken after whileShown but before Return is pressed, since the key may itself end the
        // process.
        outcome.aliveWhileShown = StillRunning(pid);
        if (launch.pressReturn) PressKey(display, "Return", id);
        return false;
      };
    }
  }
  // Assigns the base part alone, which keeps shown and aliveWhileShown as the callback set them
  // during the run.
  static_cast<ProcessResult&>(outcome) = RunProcess(options);
  return outcome;
}

bool StillRunning(pid_t pid) {
  siginfo_t info = {};
  // WNOWAIT leaves an ended child waitable, so its exit status can still be collected later. With
  // WNOHANG, si_pid stays 0 while the child runs; a pid that is no longer a child makes the call
  // fail and counts as ended.
  if (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0) return false;
  return info.si_pid == 0;
}

MainWindowAnswers StartAndAsk(const std::string& binary, const std::vector<std::string>& commands,
                              const std::map<std::string, std::string>& env) {
  MainWindowAnswers result;
  GlimorLaunch launch;
  launch.binary = binary;
  launch.env = env;
  launch.waitFor = "Glimor";
  launch.pressReturn = false;
  launch.whileShown = [&](pid_t, const std::string&) {
    for (const std::string& command : commands) {
      result.answers.push_back(AskGlimor(TestDisplay(), command));
    }
    // Scheduled rather than run at once, so that this request can be answered before glimor quits
    // 100 ms later.
    AskGlimor(TestDisplay(), "after 100 ZEL_Quit");
  };
  GlimorOutcome outcome = RunGlimor(launch);
  result.window = outcome.shown;
  result.run = outcome;
  return result;
}
