// The error box seen from outside through xdotool, xwininfo and ImageMagick.
#include "tests/support/box_probe.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <sstream>
#include <thread>

#include "tests/support/process.h"
#include "tests/support/xserver.h"

void BoxTest::SetUp() {
  SKIP_WITHOUT_XVFB(TestDisplay());
  launch.binary = InstallBinary(prefix.path());
  launch.env["VELOR_LIBRARY"] = library.path();
}

std::chrono::steady_clock::time_point Deadline(double seconds) {
  return std::chrono::steady_clock::now() +
         std::chrono::duration_cast<std::chrono::steady_clock::duration>(
             std::chrono::duration<double>(seconds));
}

bool Passed(std::chrono::steady_clock::time_point deadline) {
  return std::chrono::steady_clock::now() >= deadline;
}

void Sleep(double seconds) { std::this_thread::sleep_for(std::chrono::duration<double>(seconds)); }

bool WaitForEnd(pid_t pid, double timeoutSeconds) {
  for (auto deadline = Deadline(timeoutSeconds); StillRunning(pid) && !Passed(deadline);) {
    Sleep(0.05);
  }
  return !StillRunning(pid);
}

std::string FindWindow(const std::string& display, const std::string& title) {
  return Xdotool(display, "search --name '^" + title + "$'");
}

namespace {

// Every line of a command's standard output, run through sh.
std::vector<std::string> ShellLines(const std::string& command) {
  std::vector<std::string> lines;
  std::string text = ShellText(command);
  for (size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos;
       start = end + 1) {
    lines.push_back(text.substr(start, end - start));
  }
  return lines;
}

// Reads an offset of X geometry ("+12", "-12" or "+-12") at text; returns
// what follows it, or null when there is none.
const char* ReadOffset(const char* text, int* value) {
  if (*text == '+') ++text;
  if (*text != '-' && (*text < '0' || *text > '9')) return nullptr;
  char* end;
  *value = static_cast<int>(std::strtol(text, &end, 10));
  return end == text ? nullptr : end;
}

// Reads a window's line of `xwininfo -tree`, such as
// "0x60000b (has no name): ()  586x40+20+30  +21+52": its id, its size
// and, in the last word, its position on the screen.
bool ReadTreeLine(const std::string& text, ChildWindow* child) {
  std::istringstream stream(text);
  std::vector<std::string> words{std::istream_iterator<std::string>(stream), {}};
  if (words.size() < 3 || words[0].rfind("0x", 0) != 0) return false;
  char sign;  // of the offset that follows the size
  if (std::sscanf(words[words.size() - 2].c_str(), "%dx%d%c", &child->width, &child->height,
                  &sign) != 3 ||
      (sign != '+' && sign != '-')) {
    return false;
  }
  const char* position = ReadOffset(words.back().c_str(), &child->x);
  position = position ? ReadOffset(position, &child->y) : nullptr;
  if (position == nullptr || *position != '\0') return false;
  child->id = words[0];
  return true;
}

}  // namespace

std::vector<ChildWindow> ChildWindows(const std::string& display, const std::string& window) {
  std::vector<ChildWindow> windows;
  for (const std::string& text :
       ShellLines("DISPLAY=" + display + " xwininfo -tree -id " + window + " 2>/dev/null")) {
    ChildWindow child;
    if (!ReadTreeLine(text, &child)) continue;
    child.viewable = ShellOutput("DISPLAY=" + display + " xwininfo -id " + child.id +
                                 " 2>/dev/null | grep -c 'Map State: IsViewable'") == "1";
    windows.push_back(child);
  }
  return windows;
}

ChildWindow BoxText(const std::string& display, const std::string& box) {
  std::vector<ChildWindow> windows = ChildWindows(display, box);
  ChildWindow text;
  // The first window listed is the box's toplevel, which holds all others.
  for (size_t i = 1; i < windows.size(); ++i) {
    if (windows[i].width * windows[i].height > text.width * text.height) text = windows[i];
  }
  return text;
}

ChildWindow BoxScrollBar(const std::string& display, const std::string& box) {
  for (const ChildWindow& window : ChildWindows(display, box)) {
    if (window.height >= 4 * window.width && window.width > 0) return window;
  }
  return {};
}

void DragAcross(const std::string& display, const ChildWindow& window) {
  int left = window.x + 4, top = window.y + 4;
  int right = window.x + window.width - 4, bottom = window.y + window.height - 4;
  std::string steps;
  for (int i = 1; i <= 4; ++i) {
    steps += " mousemove " + std::to_string(left + (right - left) * i / 4) + " " +
             std::to_string(top + (bottom - top) * i / 4) + " sleep 0.05";
  }
  Xdotool(display, "mousemove " + std::to_string(left) + " " + std::to_string(top) +
                       " sleep 0.1 mousedown 1 sleep 0.1" + steps + " mouseup 1");
  Sleep(0.2);
}

void ClickOk(const std::string& display, const std::string& box) {
  int width = WindowGeometry(display, box, "WIDTH"),
      height = WindowGeometry(display, box, "HEIGHT");
  Xdotool(display, "mousemove --window " + box + " " + std::to_string(width / 2) + " " +
                       std::to_string(height - 24) + " click 1");
}

long CountPixels(const std::string& path, const std::string& colour) {
  // The histogram has one line per colour: "   1234: (205,0,0) #CD0000 srgb(205,0,0)".
  std::string count = ShellOutput("convert '" + path +
                                  "' -format %c histogram:info:- 2>/dev/null"
                                  " | grep -i ' " +
                                  colour + " ' | sed 's/:.*//'");
  if (count.empty()) return ShellOutput("test -s '" + path + "' && echo ok") == "ok" ? 0 : -1;
  return std::stol(count);
}

long SettledPixelCount(const std::string& display, const std::string& path,
                       const std::string& colour, double timeoutSeconds) {
  // An emulated or loaded client may still be drawing when its window maps.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
  long previous = -1;
  while (true) {
    long count = SaveScreenshot(display, path) ? CountPixels(path, colour) : -1;
    if (count > 0 && count == previous) return count;
    if (std::chrono::steady_clock::now() > deadline) return count;
    previous = count;
    Sleep(0.2);
  }
}
