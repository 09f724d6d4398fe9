// The error box's script text. It lives in writable storage, as the
// interpreter may modify a text while it evaluates.
#pragma once

// Defines ZEL_ErrorBox, the error box of the panic route.
extern char ErrorBoxScript[];
