#pragma once

#include <string>

/// Prints "ERROR: " and the message on standard error, flushes, and ends the process with status 1.
[[noreturn]] void fail(const std::string& message);

/// Prints the line on standard output, flushes, and ends the process with status 1 (the engine's
/// internal guard, whose line goes there).
[[noreturn]] void failOnStandardOutput(const std::string& line);

/// Prints "WARNING: " and the message on standard error and returns.
void warn(const std::string& message);

/// Ends the process with the given status after the streams are flushed. Every exit of the
/// program that is not a normal return from main goes through here, so that the fuzz targets can
/// replace it.
[[noreturn]] void terminate(int status);

/// When set, terminate() calls this instead of exiting (used only by the fuzz targets, which must
/// survive inputs that end the program). The hook must not return.
using TerminateHook = void (*)(int status);
extern TerminateHook terminateHook;

/// What fail() and terminate() throw, instead of printing and exiting, on a thread that defers its
/// exits: a worker thread may not end the process, since the thread that writes the output must
/// first write everything that comes before the failure.
struct DeferredExit {
  int status;
};

/// While alive, fail() and terminate() on the calling thread print nothing and throw DeferredExit.
class DeferExits {
 public:
  DeferExits();
  ~DeferExits();
  DeferExits(const DeferExits&) = delete;
  DeferExits& operator=(const DeferExits&) = delete;
};
