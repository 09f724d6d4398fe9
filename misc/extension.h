// Declaring the procedures of a Tcl extension that Tcl's load and unload find by name.
#pragma once

/// @file
/// VELOR_EXTENSION_EXPORT, for an extension's Init and Unload procedures.

/// Declares a procedure that Tcl's `load` or `unload` looks up by name in an
/// extension's module (Name_Init, Name_SafeInit, Name_Unload,
/// Name_SafeUnload): C linkage and default visibility, so that it is found
/// in a module compiled with -fvisibility=hidden too. Use it on the
/// procedure's declaration or definition:
///
///     VELOR_EXTENSION_EXPORT int Demo_Init(Tcl_Interp* interp);
#define VELOR_EXTENSION_EXPORT extern "C" __attribute__((visibility("default")))
