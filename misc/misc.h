// Core support library of the Velor framework, offered to all of its
// compiled code: the one header to include.
#pragma once

#include "misc/ascii_ptr.h"
#include "misc/byte_order.h"
#include "misc/class_info.h"
#include "misc/interp_services.h"
#include "misc/leading_int.h"
#include "misc/message_log.h"
#include "misc/message_report.h"
#include "misc/numeric.h"
#include "misc/shared_interp.h"
#include "misc/tcl_init_error.h"
#include "misc/text_string.h"
