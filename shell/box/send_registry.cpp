// The registry of send names on an X display: the root window's
// "InterpRegistry" property, a list of NUL-ended entries "<window in hex>
// <name>", where the window is the communication window that Tk shares among
// all interpreters of one process on the display.
#include "shell/box/send_registry.h"

#include <string>
#include <vector>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <tk.h>

namespace {

struct Entry {
  std::string window, name, text;
};

std::vector<Entry> ParseRegistry(const char* data, unsigned long length) {
  std::vector<Entry> entries;
  std::string text;
  for (unsigned long i = 0; i <= length; ++i) {
    if (i < length && data[i] != '\0') {
      text += data[i];
      continue;
    }
    size_t blank = text.find(' ');
    if (blank != std::string::npos) {
      entries.push_back({text.substr(0, blank), text.substr(blank + 1), text});
    }
    text.clear();
  }
  return entries;
}

}  // namespace

bool WithoutApplication(const std::string& registry, const std::string& name, std::string* kept) {
  std::vector<Entry> entries = ParseRegistry(registry.data(), registry.size());
  std::string ours;
  for (const Entry& entry : entries) {
    if (entry.name == name) ours = entry.window;
  }
  if (ours.empty()) return false;
  kept->clear();
  for (const Entry& entry : entries) {
    if (entry.window != ours) kept->append(entry.text).push_back('\0');
  }
  return true;
}

namespace {

// Reads the whole property: a first request for a part, then, when the
// server says bytes remain, one for exactly the rest.
bool ReadRegistry(Display* display, Window root, Atom registry, std::string* text) {
  long length = 1L << 16;
  for (int attempt = 0; attempt < 2; ++attempt) {
    Atom type = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    int status = XGetWindowProperty(display, root, registry, 0, length, False, XA_STRING, &type,
                                    &format, &items, &after, &data);
    bool whole = status == Success && type == XA_STRING && format == 8 && after == 0;
    if (whole) text->assign(reinterpret_cast<const char*>(data), items);
    if (data != nullptr) XFree(data);
    if (whole || status != Success || type != XA_STRING || format != 8) return whole;
    length = static_cast<long>((items + after + 3) / 4);
  }
  return false;
}

}  // namespace

// Tk keeps the registry on the root window of the display's first screen,
// whichever screen the application is on. The server is grabbed while the
// property is read and rewritten, as Tk itself does, so that no other
// client's registration is lost.
void WithdrawSendNames(Tk_Window mainWindow) {
  Display* display = Tk_Display(mainWindow);
  Window root = RootWindow(display, 0);
  Atom registry = XInternAtom(display, "InterpRegistry", False);
  XGrabServer(display);
  std::string text, kept;
  if (ReadRegistry(display, root, registry, &text) &&
      WithoutApplication(text, Tk_Name(mainWindow), &kept)) {
    XChangeProperty(display, root, registry, XA_STRING, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(kept.data()),
                    static_cast<int>(kept.size()));
  }
  XUngrabServer(display);
  XFlush(display);
}
