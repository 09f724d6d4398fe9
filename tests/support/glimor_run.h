// Starting glimor under the test X server and dismissing its error box.
#pragma once

#include <sys/types.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "tests/support/process.h"

struct GlimorLaunch {
  std::string binary = GLIMOR_BINARY;
  std::vector<std::string> args;
  std::map<std::string, std::string> env = BaseEnvironment();
  std::string cwd;
  std::string input;
  bool withDisplay = true;
  std::string display;  // empty: the shared test display
  double timeoutSeconds = 30;
  // Called once the error box shows, with glimor's pid and the box's X id,
  // before the box is dismissed with Return.
  std::function<void(pid_t, const std::string&)> whileBoxShown;
};

struct GlimorOutcome : ProcessResult {
  bool boxShown = false;        // the "Message from Glimor" box appeared
  bool aliveWithBox = false;    // and the process was waiting on it (after whileBoxShown)
};

// Returns true while the process has not ended (a zombie counts as ended).
bool StillRunning(pid_t pid);

// Runs glimor; when its error box appears, runs whileBoxShown, checks that
// the process is still running and presses Return in the box.
GlimorOutcome RunGlimor(const GlimorLaunch& launch);

struct MainWindowAnswers {
  bool window = false;                // the "Glimor" window appeared
  std::vector<std::string> answers;   // one per command, in order
  ProcessResult run;
};

// Starts the installed or built binary with no VELOR_LIBRARY, waits for its
// main window, evaluates each command in it (Tk's send), then quits it.
MainWindowAnswers StartAndAsk(const std::string& binary,
                              const std::vector<std::string>& commands);

// The directory above the system Tcl library, the search's last candidate.
std::string SystemLibraryParent();
