// Core support library of the Velor framework, offered to all of its
// compiled code: the one header to include.
#pragma once

#include "misc/class_info.h"
#include "misc/leading_int.h"
#include "misc/message_log.h"
#include "misc/message_report.h"
#include "misc/shared_interp.h"
#include "misc/tcl_init_error.h"
#include "misc/text_string.h"
