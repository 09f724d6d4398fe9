// Fixed buffers shared by the reporters (internal to the support library).
#pragma once

constexpr int kReportBufferSize = 4096;

// Where every reporter formats its text: at most 4095 characters.
extern char messageBuffer[kReportBufferSize];
