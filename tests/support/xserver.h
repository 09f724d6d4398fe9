// A private X server (Xvfb) for tests that need a display.
#pragma once

#include <string>

// Starts Xvfb on a free display the first time it is called and returns its
// name (":N"); the server is stopped when the test process exits. Returns
// the empty string when Xvfb cannot be started.
const std::string& TestDisplay();

// Waits up to timeoutSeconds for a window whose title is exactly title on
// the display; returns its X id, or the empty string.
std::string WaitForWindow(const std::string& display, const std::string& title,
                          double timeoutSeconds);

// Sends a key (xdotool syntax, such as "Return") to the focused window, or
// first gives the keyboard focus to the window with the X id when one is given.
void PressKey(const std::string& display, const std::string& key,
              const std::string& window = "");

// Evaluates the Tcl command in the running Tk application named velor on the
// display (Tk's send, from a wish started for it) and returns its result,
// or "ERROR: message".
std::string AskGlimor(const std::string& display, const std::string& command);

// Hands the Tcl command to the Tk application named app on the display
// (send -async) and returns without waiting for it to run.
void SendAsync(const std::string& display, const std::string& app, const std::string& command);

// Returns the text of the display's CLIPBOARD (or PRIMARY) selection, or
// "ERROR: message".
std::string ReadSelection(const std::string& display, const std::string& selection);

// Asks the window (an X id as xdotool gives it) to close, as a window
// manager's close button does: a WM_DELETE_WINDOW message; returns true
// when the message was sent.
bool CloseWindow(const std::string& display, const std::string& window);

// Saves a picture of the whole screen as a PNG file; returns true on success.
bool SaveScreenshot(const std::string& display, const std::string& path);
