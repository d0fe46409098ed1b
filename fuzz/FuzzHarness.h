#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

/// Thrown instead of ending the process while a fuzz input runs.
struct FuzzExit {
  int status;
};

/// Makes every program exit of the library throw FuzzExit, and keeps the settings quiet.
void installFuzzHooks();

/// Reads the trees of text and, when reconcile is set, runs the reconciliation; the reconciliation
/// output is discarded. Returns the exit status the program would have had.
int runInput(const std::string& text, bool reconcile, bool summary, bool noTL, bool noTX);
