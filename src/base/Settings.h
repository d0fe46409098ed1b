#pragma once

#include <string>

// Process-wide settings, written only by the program entry before reading starts.
extern int DCOST;
extern int TCOST;
extern int LCOST;
extern int TLCOST;
extern int TXCOST;
extern int TYPE;
extern int THRESHOLD;
extern int ADD;
extern bool quiet;
extern std::string version;

/// Sets every setting to what the program entry gives it when no option is given, except that
/// `quiet` is set: for in-process runs (tests, benchmarks, fuzzing).
void resetSettings();
