#pragma once

// For in-process runs of the whole program: a run that would end the process throws instead, so
// that it ends only the run and the test reads its exit status.

#include "base/Fatal.h"

/// Thrown by the terminate hook in place of ending the process.
struct RunEnded {
  int status;
};

[[noreturn]] inline void endRun(int status) { throw RunEnded{status}; }

/// Installs endRun as the terminate hook for its lifetime.
class RunEndsThrow {
 public:
  RunEndsThrow() { terminateHook = endRun; }
  ~RunEndsThrow() { terminateHook = nullptr; }
  RunEndsThrow(const RunEndsThrow&) = delete;
  RunEndsThrow& operator=(const RunEndsThrow&) = delete;
};
