// Core support library of the Velor framework, offered to all of its
// compiled code: the one header to include.
#pragma once

/// @file
/// Includes every public header of the support library and makes its
/// names visible unqualified.

#include "misc/ascii_ptr.h"
#include "misc/byte_order.h"
#include "misc/class_info.h"
#include "misc/compare_no_case.h"
#include "misc/error_categories.h"
#include "misc/extension.h"
#include "misc/fortran_double.h"
#include "misc/greatest_common_divisor.h"
#include "misc/interp_clock.h"
#include "misc/interp_version.h"
#include "misc/message_log.h"
#include "misc/message_report.h"
#include "misc/native_file.h"
#include "misc/process_events.h"
#include "misc/shared_interp.h"
#include "misc/standalone_interp.h"
#include "misc/text_string.h"
#include "misc/uniform_random.h"
#include "misc/version.h"
#include "misc/zel_alloc.h"

// The library's names are used unqualified by the framework's code: this
// header (and only this one) makes them visible in the global namespace. A
// file that defines a function of its own under a library name calls its own
// as ::Name; one that wants no unqualified names defines
// VELOR_MISC_NO_GLOBAL_NAMES (documented below) before including this header.
#ifdef VELOR_DOXYGEN
/// Defined before including misc/misc.h, keeps the library's names out of
/// the global namespace: they are then used as velor::misc::Name.
#define VELOR_MISC_NO_GLOBAL_NAMES
#endif
#ifndef VELOR_MISC_NO_GLOBAL_NAMES
using namespace velor::misc;  // NOLINT: the library's names, unqualified
#endif
