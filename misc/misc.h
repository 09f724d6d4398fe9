// Core support library of the Velor framework, offered to all of its
// compiled code: the one header to include.
#pragma once

#include "misc/leading_int.h"
#include "misc/shared_interp.h"
#include "misc/tcl_init_error.h"
