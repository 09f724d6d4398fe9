// Starting glimor under the test X server and dismissing its error box.
#pragma once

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
  double timeoutSeconds = 30;
};

struct GlimorOutcome : ProcessResult {
  bool boxShown = false;        // the "Message from Glimor" box appeared
  bool aliveWithBox = false;    // and the process was waiting on it
};

// Runs glimor; when its error box appears, checks that the process is still
// running and presses Return in the box.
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
