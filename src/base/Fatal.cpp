/*
 * Funnels fatal errors into terminate(), which flushes and then calls the hook or exits, unless
 * the thread's DeferExits flag makes them throw DeferredExit instead.
 */
#include "base/Fatal.h"

#include <cstdlib>
#include <iostream>

TerminateHook terminateHook = nullptr;

namespace {

thread_local bool exitsDeferred = false;

}  // namespace

DeferExits::DeferExits() { exitsDeferred = true; }

DeferExits::~DeferExits() { exitsDeferred = false; }

void terminate(int status) {
  if (exitsDeferred) throw DeferredExit{status};
  std::cout.flush();
  std::cerr.flush();
  if (terminateHook) terminateHook(status);
  std::exit(status);
}

void fail(const std::string& message) {
  // Tested before printing, because terminate() would throw only once the message was already out;
  // the message is dropped.
  if (exitsDeferred) throw DeferredExit{1};
  std::cerr << "ERROR: " << message << std::endl;
  terminate(1);
}

void failOnStandardOutput(const std::string& line) {
  if (exitsDeferred) throw DeferredExit{1};
  std::cout << line << std::endl;
  terminate(1);
}

void warn(const std::string& message) { std::cerr << "WARNING: " << message << std::endl; }
