// The monitor that holds the pointer: the error box is centred on it.
#pragma once

#include <X11/Xlib.h>

struct MonitorArea {
  int x = 0, y = 0, width = 0, height = 0;
};

// Returns the area of the monitor (as RandR 1.5 lists them; the smallest
// where monitors overlap) of the screen that holds the pointer; the whole screen when the pointer
// is on another screen, when RandR lists no monitor there or when libXrandr cannot be loaded (it is
// loaded only here, so that a start-up that succeeds never pays for it). Main thread of the box.
MonitorArea PointerMonitor(Display* display, int screen);
