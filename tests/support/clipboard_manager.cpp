// A clipboard manager for the tests: owns CLIPBOARD_MANAGER and, when a
// client asks it to save the clipboard (SAVE_TARGETS), fetches the
// clipboard as UTF8_STRING, writes it to the file named by its argument,
// answers the client and exits with status 0. Gives up after 300 seconds
// (or with its display).
#include <unistd.h>

#include <cstdio>
#include <string>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {

Atom Intern(Display* display, const char* name) { return XInternAtom(display, name, False); }

// Answers the request with the property, or refuses it with None.
void Answer(Display* display, const XSelectionRequestEvent& request, Atom property) {
  XEvent reply = {};
  reply.xselection.type = SelectionNotify;
  reply.xselection.requestor = request.requestor;
  reply.xselection.selection = request.selection;
  reply.xselection.target = request.target;
  reply.xselection.property = property;
  reply.xselection.time = request.time;
  XSendEvent(display, request.requestor, False, 0, &reply);
  XFlush(display);
}

// Fetches the clipboard's text as UTF8_STRING; empty when it cannot.
std::string FetchClipboard(Display* display, Window window, Time time) {
  Atom property = Intern(display, "GLIMOR_TEST_SAVED");
  XConvertSelection(display, Intern(display, "CLIPBOARD"), Intern(display, "UTF8_STRING"), property,
                    window, time);
  XEvent event;
  do {
    XNextEvent(display, &event);
  } while (event.type != SelectionNotify);
  if (event.xselection.property == None) return "";
  Atom type = None;
  int format = 0;
  unsigned long items = 0, after = 0;
  unsigned char* data = nullptr;
  std::string text;
  if (XGetWindowProperty(display, window, property, 0, 1L << 20, True, AnyPropertyType, &type,
                         &format, &items, &after, &data) == Success &&
      data != nullptr) {
    text.assign(reinterpret_cast<const char*>(data), items);
  }
  if (data != nullptr) XFree(data);
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  alarm(300);
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return 1;
  Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
  Atom manager = Intern(display, "CLIPBOARD_MANAGER");
  Atom save = Intern(display, "SAVE_TARGETS");
  XSetSelectionOwner(display, manager, window, CurrentTime);
  XSync(display, False);
  for (;;) {
    XEvent event;
    XNextEvent(display, &event);
    if (event.type != SelectionRequest) continue;
    const XSelectionRequestEvent request = event.xselectionrequest;
    if (request.selection != manager || request.target != save) {
      Answer(display, request, None);
      continue;
    }
    std::string text = FetchClipboard(display, window, request.time);
    FILE* file = std::fopen(argv[1], "w");
    if (file != nullptr) {
      std::fwrite(text.data(), 1, text.size(), file);
      std::fclose(file);
    }
    XChangeProperty(display, request.requestor, request.property, Intern(display, "NULL"), 32,
                    PropModeReplace, nullptr, 0);
    Answer(display, request, request.property);
    XCloseDisplay(display);
    return 0;
  }
}
