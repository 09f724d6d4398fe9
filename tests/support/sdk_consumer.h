// Out-of-tree consumers of an installed SDK: building them, and the example
// tool's expected work.
#pragma once

#include <string>

// Input for the example tool read_doubles, and what it prints for it.
inline constexpr char kNumbers[] = "1.5D2\n  -2.25d-1\n\nnot a number\n1-2\n3\n";
inline constexpr char kNumbersOutput[] =
    "150\n-0.22500000000000001\n3\nsum 152.77500000000001 of 3 numbers, 2 bad lines\n";

// Configures and builds an out-of-tree project against the prefix (for the
// build's target), with warnings as errors; returns the build's output, or
// "FAILED: ..." text.
std::string BuildConsumer(const std::string& source, const std::string& build,
                          const std::string& prefix);

// Checks the example tool on kNumbers in a directory with a blank in its name.
void ExpectToolReadsNumbers(const std::string& tool);
