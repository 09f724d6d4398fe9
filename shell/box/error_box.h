// The error box itself.
#pragma once

// Sounds the X bell and shows a modal box with the title, the text and one OK
// button on the display that DISPLAY names, centred on the monitor that
// holds the pointer, and returns once the user has dismissed it (after
// handing a copied text to the clipboard manager, when one runs). Returns at
// once, showing nothing, when Tk cannot open the display (the wait for an
// answer is bounded); when the box itself fails, it first writes "The error
// box failed: " and the reason to the saved error stream, for a display that
// cannot be opened only when displayReached says that the failed program
// had it open (else its own message has said why already). Ctrl+C with
// nothing selected copies copy when given and not empty, the text
// otherwise. Main thread.
void ShowErrorBox(const char* title, const char* text, bool displayReached,
                  const char* copy = nullptr);

// Writes "The error box failed: " and the reason (cut to fit 4200 bytes)
// to the saved error stream. Allocates nothing.
void ReportBoxFailure(const char* reason);
