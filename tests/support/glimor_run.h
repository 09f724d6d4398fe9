// Starting glimor under the test X server and acting on its error box or
// main window.
#pragma once

#include <sys/types.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "tests/support/process.h"

// Returns the environment glimor starts in under the tests: BaseEnvironment()
// with TCL_LIBRARY and TK_LIBRARY naming Tcl's and Tk's libraries inside
// tcltk, a directory that holds links to them and nothing else. So the
// search's last candidates (the directories above those libraries) see no
// script library installed on the machine.
std::map<std::string, std::string> GlimorEnvironment(const std::string& tcltk = TEST_TCLTK);

// How to start glimor and what to do once its window shows.
struct GlimorLaunch {
  std::string binary = GLIMOR_BINARY;
  std::vector<std::string> args;
  std::map<std::string, std::string> env = GlimorEnvironment();
  std::string cwd;
  std::string input;
  bool withDisplay = true;
  std::string display;          // empty: the shared test display
  double timeoutSeconds = 180;  // a bound for a process that hangs
  // The title of the window to wait for: by default the error box; empty:
  // none (glimor only gets the display).
  std::string waitFor = "Message from Glimor";
  // Called once that window shows, with glimor's pid and the window's X id.
  std::function<void(pid_t, const std::string&)> whileShown;
  // Whether Return is then pressed in the window (to dismiss the box).
  bool pressReturn = true;
};

struct GlimorOutcome : ProcessResult {
  bool shown = false;            // the window waited for appeared
  bool aliveWhileShown = false;  // and the process was still running after whileShown
};

// Returns true while the process has not ended (a zombie counts as ended).
bool StillRunning(pid_t pid);

// Runs glimor (on the display unless withDisplay is false); when the window
// named waitFor appears (if one is named), runs whileShown, checks that the
// process is still running and, with pressReturn, presses Return in it.
GlimorOutcome RunGlimor(const GlimorLaunch& launch);

struct MainWindowAnswers {
  bool window = false;               // the "Glimor" window appeared
  std::vector<std::string> answers;  // one per command, in order
  ProcessResult run;
};

// Starts the installed or built binary in the environment given, with no
// VELOR_LIBRARY, waits for its main window, evaluates each command in it
// (Tk's send), then quits it.
MainWindowAnswers StartAndAsk(const std::string& binary, const std::vector<std::string>& commands,
                              const std::map<std::string, std::string>& env = GlimorEnvironment());
