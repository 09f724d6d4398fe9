// Finding the monitor under the pointer through RandR, loaded on demand.
#include "shell/box/pointer_monitor.h"

#include <dlfcn.h>

#include <X11/extensions/Xrandr.h>

// Starts from the whole screen and narrows it only when a listed monitor holds the pointer, so a
// failed query, library load or symbol lookup leaves the whole screen as the answer.
MonitorArea PointerMonitor(Display* display, int screen) {
  MonitorArea area{0, 0, DisplayWidth(display, screen), DisplayHeight(display, screen)};
  Window root = RootWindow(display, screen), rootOfPointer, child;
  int x = 0, y = 0, windowX = 0, windowY = 0;
  unsigned int buttons = 0;
  if (!XQueryPointer(display, root, &rootOfPointer, &child, &x, &y, &windowX, &windowY, &buttons)) {
    return area;
  }
  void* xrandr = dlopen("libXrandr.so.2", RTLD_NOW | RTLD_LOCAL);
  if (xrandr == nullptr) return area;
  auto getMonitors = reinterpret_cast<decltype(&XRRGetMonitors)>(dlsym(xrandr, "XRRGetMonitors"));
  auto freeMonitors =
      reinterpret_cast<decltype(&XRRFreeMonitors)>(dlsym(xrandr, "XRRFreeMonitors"));
  int count = 0;
  XRRMonitorInfo* monitors = nullptr;
  // Without the free function the list could not be released, so it is not requested; count stays
  // 0 and the loop is skipped.
  if (getMonitors != nullptr && freeMonitors != nullptr) {
    monitors = getMonitors(display, root, True, &count);
  }
  // Monitors may overlap (one may span the whole screen): the smallest wins.
  long smallest = static_cast<long>(area.width) * area.height + 1;
  // On a 3840x1080 screen smallest starts at 4147201, so a monitor spanning it all (4147200) still
  // qualifies, and a 1920x1080 one (2073600) beats it.
  for (int i = 0; i < count; ++i) {
    const XRRMonitorInfo& monitor = monitors[i];
    long size = static_cast<long>(monitor.width) * monitor.height;
    // Right and bottom edges are exclusive: with 1920-wide monitors side by side, x = 1920 belongs
    // to the second only.
    if (x >= monitor.x && x < monitor.x + monitor.width && y >= monitor.y &&
        y < monitor.y + monitor.height && size > 0 && size < smallest) {
      area = {monitor.x, monitor.y, monitor.width, monitor.height};
      smallest = size;
    }
  }
  if (monitors != nullptr) freeMonitors(monitors);
  return area;
}
