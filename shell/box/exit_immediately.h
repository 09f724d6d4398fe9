// The immediate exit of the panic route and the box.
#pragma once

// Ends the process at once with the status, running no exit handlers.
// Async-signal-safe; any thread.
[[noreturn]] void ExitImmediately(int status);
