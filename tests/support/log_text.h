// The message log's text as a test reads it.
#pragma once

#include <string>

#include <gtest/gtest.h>

#include "misc/misc.h"

// Returns a copy of the message log's text; a failing copy fails the test.
inline std::string LogText() {
  String log("junk");
  EXPECT_EQ(GetMessageLog(log), 0);
  return log.Text();
}
