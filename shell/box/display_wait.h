// A bound on the wait for an X server that accepts the connection and never
// answers (a stale forwarded display): without it opening the display hangs.
#pragma once

// Starts the bound: unless EndDisplayWait comes within 20 seconds, the
// process writes the message and a newline to the saved error stream (none
// when the message is empty) and ends with status 1, running no exit
// handler. Main thread; allocates; uses SIGALRM and the real-time interval
// timer, which it restores at the end.
void BoundDisplayWait(const char* message);

// Ends the bound, restoring the previous SIGALRM handling and timer.
void EndDisplayWait();
