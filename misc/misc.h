// Core support library of the Velor framework, offered to all of its
// compiled code: the one header to include.
#pragma once

#include "misc/ascii_ptr.h"
#include "misc/byte_order.h"
#include "misc/class_info.h"
#include "misc/compare_no_case.h"
#include "misc/error_categories.h"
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
#include "misc/zel_alloc.h"
