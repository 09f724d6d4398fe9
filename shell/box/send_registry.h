// Taking this process's names out of the display's registry of send names.
#pragma once

#include <string>

// Tk's window handle, declared as tk.h does: this header brings in no X11.
typedef struct Tk_Window_* Tk_Window;

// Removes from the X display's registry of Tk application names (the one
// `send` and `winfo interps` read, on the root window of the display's
// first screen) every name that this process registered on the main
// window's display: the main window's own and those of all
// other interpreters of the process, which share its communication window.
// A sender then fails at once with "no application named ...". Does nothing
// when the main window's name is not registered.
void WithdrawSendNames(Tk_Window mainWindow);

// Sets kept to the registry's text (NUL-ended entries "<window> <name>", as
// the property holds them) without the entries of the window that
// registered the name, dropping entries that have no blank; returns false,
// leaving kept alone, when no entry has the name.
bool WithoutApplication(const std::string& registry, const std::string& name, std::string* kept);
