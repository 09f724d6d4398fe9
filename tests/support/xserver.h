// A private X server (Xvfb) for tests that need a display.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

// An Xvfb of the test's own on a free display (1280x1024, 24 bits), with the
// extra options given (such as "-dpi", "192"); stopped when the object goes
// out of scope, or at once by Kill.
class XServer {
 public:
  explicit XServer(const std::vector<std::string>& options = {});
  ~XServer() { Kill(); }
  XServer(const XServer&) = delete;
  XServer& operator=(const XServer&) = delete;

  // The display's name (":N"), or the empty string when Xvfb could not start.
  const std::string& display() const { return display_; }

  // Kills the server and waits for it to end.
  void Kill();

 private:
  std::string display_;
  pid_t pid_ = -1;
};

// Starts Xvfb on a free display the first time it is called and returns its
// name (":N"); the server is stopped when the test process exits. Returns
// the empty string when Xvfb cannot be started.
const std::string& TestDisplay();

// Skips the current test (GoogleTest's GTEST_SKIP, so from a test body or
// SetUp) when the display's name is empty: Xvfb could not be started.
#define SKIP_WITHOUT_XVFB(display)                                      \
  do {                                                                  \
    if ((display).empty()) GTEST_SKIP() << "Xvfb could not be started"; \
  } while (false)

// Runs an xdotool command on the display; returns its first output line.
std::string Xdotool(const std::string& display, const std::string& arguments);

// Reads a value ("X", "Y", "WIDTH", "HEIGHT") of the window's geometry as
// xdotool reports it; -1 when it cannot be read.
int WindowGeometry(const std::string& display, const std::string& window, const std::string& key);

// Waits up to timeoutSeconds for a window whose title is exactly title on
// the display; returns its X id, or the empty string.
std::string WaitForWindow(const std::string& display, const std::string& title,
                          double timeoutSeconds);

// Sends a key (xdotool syntax, such as "Return") to the focused window, or
// first gives the keyboard focus to the window with the X id when one is given.
void PressKey(const std::string& display, const std::string& key, const std::string& window = "");

// Evaluates the Tcl command in the running Tk application named velor on the
// display (Tk's send, from a wish started for it) and returns its result,
// or "ERROR: message".
std::string AskGlimor(const std::string& display, const std::string& command);

// Evaluates the Tcl command in the Tk application named app on the display
// with a synchronous send from a wish started for it, which gives up after
// timeoutSeconds; returns the result or "ERROR: message", and sets seconds to
// the time the send took inside the wish.
std::string SendAndWait(const std::string& display, const std::string& app,
                        const std::string& command, double timeoutSeconds, double* seconds);

// Hands the Tcl command to the Tk application named app on the display
// (send -async) and returns without waiting for it to run.
void SendAsync(const std::string& display, const std::string& app, const std::string& command);

// Returns the text of the display's CLIPBOARD (or PRIMARY) selection, or
// "ERROR: message".
std::string ReadSelection(const std::string& display, const std::string& selection);

// Returns the bytes that the owner of the display's selection (such as
// "CLIPBOARD") hands over for the target (such as "UTF8_STRING"), as they
// arrive, or "ERROR: message" (no owner, refused, no answer within 5 s).
std::string ReadSelectionBytes(const std::string& display, const std::string& selection,
                               const std::string& target);
// Returns the bytes of the 8-bit STRING property of the display's first
// root window, or "<none>" when it has no such property.
std::string ReadRootProperty(const std::string& display, const std::string& name);

// Sets the 8-bit STRING property of the display's first root window to the
// bytes, or deletes it when bytes is "<none>".
void WriteRootProperty(const std::string& display, const std::string& name,
                       const std::string& bytes);

// Returns true when some client owns the selection (such as
// "CLIPBOARD_MANAGER") on the display.
bool SelectionOwned(const std::string& display, const std::string& selection);

// Presses the keys with the X key codes in order, holding each until all are
// down, then releases them in reverse order (XTEST, as a keyboard would:
// the layout and the lock state decide the key symbols). Returns false when
// the display cannot be opened.
bool PressKeyCodes(const std::string& display, const std::vector<int>& codes);

// Asks the window (an X id as xdotool gives it) to close, as a window
// manager's close button does: a WM_DELETE_WINDOW message; returns true
// when the message was sent.
bool CloseWindow(const std::string& display, const std::string& window);

// Saves a picture of the whole screen as a PNG file; returns true on success.
bool SaveScreenshot(const std::string& display, const std::string& path);
