// Xvfb started on demand, and xdotool for finding windows and pressing keys.
#include "tests/support/xserver.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <thread>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include "tests/support/process.h"

// Runs a private Xvfb as a child process, and works on the windows of a display in three ways:
// shell commands (xdotool, import), Xlib connections opened and closed within one call, and Tcl
// scripts that RunWish feeds to a wish. The helpers take the display's name as an argument and
// keep nothing between calls; only TestDisplay holds state, one shared server for the whole
// process. A server's name is known only once the constructor has read the display number from the
// child's pipe, so an empty name means that no server runs.
XServer::XServer(const std::vector<std::string>& options) {
  int ends[2];
  if (pipe(ends) != 0) return;
  std::string fd = std::to_string(ends[1]);
  // With -displayfd Xvfb picks a free display itself and writes its number to the descriptor. The
  // child inherits the pipe's write end across exec, since pipe() does not mark it close-on-exec.
  std::vector<std::string> words = {"Xvfb", "-displayfd",   fd,          "-screen",
                                    "0",    "1280x1024x24", "-nolisten", "tcp"};
  words.insert(words.end(), options.begin(), options.end());
  // The pointers lead into the strings of words, so words must stay unchanged until the exec.
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    close(ends[0]);
    int devnull = open("/dev/null", 0);
    dup2(devnull, 0);
    dup2(devnull, 1);
    dup2(devnull, 2);
    execvp("Xvfb", argv.data());
    _exit(127);
  }
  // While the parent held its own write end, the loop below would never see the end of the pipe if
  // Xvfb exited without writing.
  close(ends[1]);
  // Reading blocks until Xvfb reports its number: "99\n" gives number "99" and the display ":99".
  std::string number;
  char c;
  while (read(ends[0], &c, 1) == 1 && c != '\n') number += c;
  close(ends[0]);
  // The pipe ended without a number, for example because exec failed and the child left with 127.
  // The child is reaped here, and pid_ stays -1, so Kill has nothing to do.
  if (number.empty()) {
    waitpid(pid, nullptr, 0);
    return;
  }
  pid_ = pid;
  display_ = ":" + number;
}

// Resetting pid_ lets the destructor follow an explicit Kill harmlessly; kill() with -1 would
// signal every process it may reach. display_ keeps its old name.
void XServer::Kill() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
}

namespace {

XServer* sharedServer = nullptr;

void StopSharedServer() { delete sharedServer; }

}  // namespace

const std::string& TestDisplay() {
  // The static is initialised once, so a failed start is remembered as well: later calls return
  // the same empty name without a new attempt.
  static const std::string display = [] {
    sharedServer = new XServer;
    std::atexit(StopSharedServer);
    return sharedServer->display();
  }();
  return display;
}

// The arguments reach the shell unquoted, so they may hold several words, and the caller must
// quote special characters.
std::string Xdotool(const std::string& display, const std::string& arguments) {
  return ShellOutput("DISPLAY=" + display + " xdotool " + arguments + " 2>/dev/null");
}

// xdotool prints lines such as WIDTH=640, from which sed keeps the 640 for the key "WIDTH".
int WindowGeometry(const std::string& display, const std::string& window, const std::string& key) {
  std::string value = ShellOutput("DISPLAY=" + display + " xdotool getwindowgeometry --shell " +
                                  window + " 2>/dev/null | sed -n 's/^" + key + "=//p'");
  return value.empty() ? -1 : std::stoi(value);
}

std::string WaitForWindow(const std::string& display, const std::string& title,
                          double timeoutSeconds) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
  // xdotool takes a regular expression; the titles looked for have no
  // special characters, so anchoring them is enough.
  std::string command =
      "DISPLAY=" + display + " xdotool search --onlyvisible --name '^" + title + "$' 2>/dev/null";
  // The deadline is checked after a search, so even a timeout of 0 searches once.
  for (;;) {
    std::string id = ShellOutput(command);
    if (!id.empty()) return id;
    if (std::chrono::steady_clock::now() >= deadline) return "";
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

void PressKey(const std::string& display, const std::string& key, const std::string& window) {
  std::string command = "DISPLAY=" + display + " xdotool ";
  // Both steps run in one xdotool command, and --sync waits for the focus change, so the key
  // cannot go to the window focused before.
  if (!window.empty()) command += "windowfocus --sync " + window + " ";
  command += "key " + key + " 2>/dev/null";
  ShellText(command);
}

std::string ReadRootProperty(const std::string& display, const std::string& name) {
  Display* connection = XOpenDisplay(display.c_str());
  if (connection == nullptr) return "<none>";
  Atom type = None;
  int format = 0;
  unsigned long items = 0, after = 0;
  unsigned char* data = nullptr;
  std::string bytes = "<none>";
  if (XGetWindowProperty(connection, RootWindow(connection, 0),
                         XInternAtom(connection, name.c_str(), False), 0, 1L << 24, False,
                         XA_STRING, &type, &format, &items, &after, &data) == Success &&
      type == XA_STRING && format == 8) {
    bytes.assign(reinterpret_cast<const char*>(data), items);
  }
  if (data != nullptr) XFree(data);
  XCloseDisplay(connection);
  return bytes;
}

void WriteRootProperty(const std::string& display, const std::string& name,
                       const std::string& bytes) {
  Display* connection = XOpenDisplay(display.c_str());
  if (connection == nullptr) return;
  Atom property = XInternAtom(connection, name.c_str(), False);
  // The same marker as ReadRootProperty returns, so a value read earlier can be written back even
  // when the property did not exist.
  if (bytes == "<none>") {
    XDeleteProperty(connection, RootWindow(connection, 0), property);
  } else {
    XChangeProperty(connection, RootWindow(connection, 0), property, XA_STRING, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(bytes.data()),
                    static_cast<int>(bytes.size()));
  }
  XCloseDisplay(connection);
}

bool SelectionOwned(const std::string& display, const std::string& selection) {
  Display* connection = XOpenDisplay(display.c_str());
  if (connection == nullptr) return false;
  Atom atom = XInternAtom(connection, selection.c_str(), False);
  bool owned = XGetSelectionOwner(connection, atom) != None;
  XCloseDisplay(connection);
  return owned;
}

bool PressKeyCodes(const std::string& display, const std::vector<int>& codes) {
  Display* connection = XOpenDisplay(display.c_str());
  if (connection == nullptr) return false;
  for (int code : codes) XTestFakeKeyEvent(connection, static_cast<unsigned>(code), True, 0);
  // For the codes {37, 54} the events are 37 down, 54 down, 54 up, 37 up, so a modifier listed
  // first covers the keys after it.
  for (auto code = codes.rbegin(); code != codes.rend(); ++code) {
    XTestFakeKeyEvent(connection, static_cast<unsigned>(*code), False, 0);
  }
  // Waits until the server has processed the events, so they have taken place when the function
  // returns.
  XSync(connection, False);
  XCloseDisplay(connection);
  return true;
}

bool CloseWindow(const std::string& display, const std::string& window) {
  Display* connection = XOpenDisplay(display.c_str());
  if (connection == nullptr || window.empty()) return false;
  XEvent event = {};
  event.xclient.type = ClientMessage;
  event.xclient.window = static_cast<Window>(std::stoul(window));
  event.xclient.message_type = XInternAtom(connection, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(connection, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  // With an empty event mask the server delivers the event to the client that created the window,
  // so no window manager is needed. Success says nothing about whether the window then closes.
  bool sent = XSendEvent(connection, event.xclient.window, False, NoEventMask, &event) != 0;
  XCloseDisplay(connection);
  return sent;
}

bool SaveScreenshot(const std::string& display, const std::string& path) {
  std::string command =
      "DISPLAY=" + display + " import -window root " + ShellQuote(path) + " 2>/dev/null";
  int status = -1;
  ShellText(command, &status);
  return status == 0;
}

namespace {

// Runs a withdrawn wish on the display with the script; returns its output.
std::string RunWish(const std::string& display, const std::string& script,
                    const std::map<std::string, std::string>& variables,
                    double timeoutSeconds = 20) {
  ProcessOptions options;
  options.argv = {"/usr/bin/wish8.6"};
  options.env = BaseEnvironment();
  options.env["DISPLAY"] = display;
  // insert keeps existing keys, so the variables cannot replace DISPLAY or an entry of the base
  // environment.
  options.env.insert(variables.begin(), variables.end());
  // The script arrives on standard input; without the final exit, wish would stay in its event
  // loop until the time limit.
  options.input = "wm withdraw .\n" + script + "\nexit\n";
  options.timeoutSeconds = timeoutSeconds;
  return RunProcess(options).out;
}

}  // namespace

void SendAsync(const std::string& display, const std::string& app, const std::string& command) {
  // The name and the command travel as environment variables, so they need no Tcl quoting. The
  // catch drops errors: an unknown application goes unnoticed.
  RunWish(display, "catch {send -async $env(GLIMOR_TEST_APP) $env(GLIMOR_TEST_COMMAND)}",
          {{"GLIMOR_TEST_APP", app}, {"GLIMOR_TEST_COMMAND", command}});
}

std::string ReadSelection(const std::string& display, const std::string& selection) {
  return RunWish(display,
                 "if {[catch {selection get -selection $env(GLIMOR_TEST_SELECTION)} result]} "
                 "{set result \"ERROR: $result\"}\nputs -nonewline $result",
                 {{"GLIMOR_TEST_SELECTION", selection}});
}

std::string ReadSelectionBytes(const std::string& display, const std::string& selection,
                               const std::string& target) {
  Display* connection = XOpenDisplay(display.c_str());
  if (connection == nullptr) return "ERROR: cannot open the display";
  // The window is never mapped; it only receives the answer and holds the property with the data.
  Window window =
      XCreateSimpleWindow(connection, DefaultRootWindow(connection), 0, 0, 1, 1, 0, 0, 0);
  Atom property = XInternAtom(connection, "GLIMOR_TEST_SELECTION", False);
  XConvertSelection(connection, XInternAtom(connection, selection.c_str(), False),
                    XInternAtom(connection, target.c_str(), False), property, window, CurrentTime);
  XFlush(connection);
  std::string result = "ERROR: no answer";
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (std::chrono::steady_clock::now() < end) {
    XEvent event;
    // This check does not block, unlike XNextEvent, so the five-second limit holds when the owner
    // never answers.
    if (!XCheckTypedWindowEvent(connection, window, SelectionNotify, &event)) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      continue;
    }
    // The server itself sends this answer when the selection has no owner.
    if (event.xselection.property == None) {
      result = "ERROR: refused";
      break;
    }
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(connection, window, property, 0, 1 << 20, True, AnyPropertyType, &type,
                           &format, &count, &after, &data) == Success &&
        data != nullptr) {
      result.assign(reinterpret_cast<char*>(data), count * static_cast<unsigned long>(format / 8));
      XFree(data);
    }
    break;
  }
  XCloseDisplay(connection);
  return result;
}

std::string AskGlimor(const std::string& display, const std::string& command) {
  return RunWish(display,
                 "if {[catch {send velor $env(GLIMOR_TEST_COMMAND)} result]} "
                 "{set result \"ERROR: $result\"}\nputs -nonewline $result",
                 {{"GLIMOR_TEST_COMMAND", command}});
}

// The wish prints the time its send took on a first line, then the result;
// it is killed at the time limit (a waiting send services no timers).
std::string SendAndWait(const std::string& display, const std::string& app,
                        const std::string& command, double timeoutSeconds, double* seconds) {
  std::string output =
      RunWish(display,
              "set start [clock milliseconds]\n"
              "if {[catch {send $env(GLIMOR_TEST_APP) $env(GLIMOR_TEST_COMMAND)} result]} "
              "{set result \"ERROR: $result\"}\n"
              "puts [expr {([clock milliseconds] - $start) / 1000.0}]\nputs -nonewline $result",
              {{"GLIMOR_TEST_APP", app}, {"GLIMOR_TEST_COMMAND", command}}, timeoutSeconds);
  // The output "0.25\nok" gives 0.25 seconds and the result "ok"; later newlines belong to the
  // result. The wish prints only after send returns, so one killed while waiting leaves no
  // newline, and seconds becomes -1.
  size_t newline = output.find('\n');
  *seconds = newline == std::string::npos ? -1 : std::stod(output.substr(0, newline));
  return newline == std::string::npos ? "ERROR: no answer within the time limit"
                                      : output.substr(newline + 1);
}
