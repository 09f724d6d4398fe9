// The crash test extension's report through the framework, which logs it when no dialog shows it.
#include "misc/message_report.h"

extern "C" int CrashTestReport(const char* text) { return velor::misc::ReportWarning("%s", text); }
