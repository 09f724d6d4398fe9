// velorswatch: a Tk widget extension of the Velor framework, loaded into
// glimor or into wish.
//
//   velorswatch::swatch <pathName> ?-color <color>?
//       makes a widget of class VelorSwatch, 40 by 20 pixels, filled with the
//       color (by default gray); returns the path name
//   <pathName> color ?<color>?
//       the widget's color, after setting it when one is given
//
// The module uses Tcl's and Tk's stubs: Velorswatch_Init calls
// Tcl_InitStubs, then Tk_InitStubs, before anything else. A color that Tk
// does not know is reported through the support library as a non-fatal
// error (and is a Tcl error of the command).
#include <cstring>

#include <tcl.h>
#include <tk.h>

#include "misc/misc.h"

namespace {

// A swatch: its window, its command, and the border Tk drew its color with.
struct Swatch {
  Tk_Window window;
  Tcl_Interp* interp;
  Tcl_Command command;
  Tk_3DBorder border;
};

void Draw(ClientData data) {
  Swatch* swatch = static_cast<Swatch*>(data);
  if (!Tk_IsMapped(swatch->window)) return;
  Tk_Fill3DRectangle(swatch->window, Tk_WindowId(swatch->window), swatch->border, 0, 0,
                     Tk_Width(swatch->window), Tk_Height(swatch->window), 0, TK_RELIEF_FLAT);
}

// Takes the color for the swatch; returns TCL_ERROR, reported, when Tk
// does not know it.
int SetColor(Swatch* swatch, Tcl_Obj* color) {
  Tk_3DBorder border = Tk_Alloc3DBorderFromObj(swatch->interp, swatch->window, color);
  if (border == nullptr) {
    ReportWarning("velorswatch: unknown color \"%s\"", Tcl_GetString(color));
    return TCL_ERROR;
  }
  if (swatch->border != nullptr) Tk_Free3DBorder(swatch->border);
  swatch->border = border;
  Tcl_DoWhenIdle(Draw, swatch);
  return TCL_OK;
}

void Free(char* data) {
  Swatch* swatch = reinterpret_cast<Swatch*>(data);
  if (swatch->border != nullptr) Tk_Free3DBorder(swatch->border);
  delete swatch;
}

void WindowEvent(ClientData data, XEvent* event) {
  Swatch* swatch = static_cast<Swatch*>(data);
  if (event->type == Expose && event->xexpose.count == 0) {
    Tcl_CancelIdleCall(Draw, swatch);
    Tcl_DoWhenIdle(Draw, swatch);
  } else if (event->type == DestroyNotify) {
    Tcl_CancelIdleCall(Draw, swatch);
    swatch->window = nullptr;  // gone already: the command's deletion leaves it
    Tcl_DeleteCommandFromToken(swatch->interp, swatch->command);
    Tcl_EventuallyFree(swatch, Free);
  }
}

// The widget's own command: <pathName> color ?<color>?.
int WidgetCommand(ClientData data, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
  Swatch* swatch = static_cast<Swatch*>(data);
  if (objc < 2 || objc > 3 || std::strcmp(Tcl_GetString(objv[1]), "color") != 0) {
    Tcl_WrongNumArgs(interp, 1, objv, "color ?color?");
    return TCL_ERROR;
  }
  if (objc == 3 && SetColor(swatch, objv[2]) != TCL_OK) return TCL_ERROR;
  Tcl_SetObjResult(interp, Tcl_NewStringObj(Tk_NameOf3DBorder(swatch->border), -1));
  return TCL_OK;
}

// The command deleted first (rename, or the interpreter going) takes the
// window with it.
void CommandDeleted(ClientData data) {
  Swatch* swatch = static_cast<Swatch*>(data);
  if (swatch->window != nullptr) Tk_DestroyWindow(swatch->window);
}

// velorswatch::swatch <pathName> ?-color <color>?
int MakeSwatch(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
  if (objc != 2 && !(objc == 4 && std::strcmp(Tcl_GetString(objv[2]), "-color") == 0)) {
    Tcl_WrongNumArgs(interp, 1, objv, "pathName ?-color color?");
    return TCL_ERROR;
  }
  Tk_Window window =
      Tk_CreateWindowFromPath(interp, Tk_MainWindow(interp), Tcl_GetString(objv[1]), nullptr);
  if (window == nullptr) return TCL_ERROR;
  Tk_SetClass(window, "VelorSwatch");
  Tk_GeometryRequest(window, 40, 20);
  Swatch* swatch = new Swatch{window, interp, nullptr, nullptr};
  Tcl_Obj* color = objc == 4 ? objv[3] : Tcl_NewStringObj("gray", -1);
  Tcl_IncrRefCount(color);
  int status = SetColor(swatch, color);
  Tcl_DecrRefCount(color);
  if (status != TCL_OK) {
    delete swatch;
    Tk_DestroyWindow(window);
    return TCL_ERROR;
  }
  swatch->command =
      Tcl_CreateObjCommand(interp, Tk_PathName(window), WidgetCommand, swatch, CommandDeleted);
  Tk_CreateEventHandler(window, ExposureMask | StructureNotifyMask, WindowEvent, swatch);
  Tcl_SetObjResult(interp, Tcl_NewStringObj(Tk_PathName(window), -1));
  return TCL_OK;
}

}  // namespace

// PACKAGE_NAME and PACKAGE_VERSION come from velor_add_extension.
VELOR_EXTENSION_EXPORT int Velorswatch_Init(Tcl_Interp* interp) {
  if (Tcl_InitStubs(interp, "8.6", 0) == nullptr) return TCL_ERROR;
  if (Tk_InitStubs(interp, "8.6", 0) == nullptr) return TCL_ERROR;
  Tcl_CreateObjCommand(interp, "velorswatch::swatch", MakeSwatch, nullptr, nullptr);
  return Tcl_PkgProvide(interp, PACKAGE_NAME, PACKAGE_VERSION);
}
