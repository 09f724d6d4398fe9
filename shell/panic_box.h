// The Linux side of the panic route: warning sound, modal box, immediate exit.
#pragma once

// Sounds the X bell and shows a modal box with the title, the text and one OK
// button, and returns once the user has dismissed it; returns at once,
// showing nothing, when no X display can be opened (and as soon as the box
// fails, after writing why to standard error).
void ShowPanicBox(const char* title, const char* text);

// Ends the process at once with the status, running no exit handlers.
[[noreturn]] void ExitImmediately(int status);
