#include "base/Fatal.h"

#include <cstdlib>
#include <iostream>

TerminateHook terminateHook = nullptr;

void terminate(int status) {
  std::cout.flush();
  std::cerr.flush();
  if (terminateHook) terminateHook(status);
  std::exit(status);
}

void fail(const std::string& message) {
  std::cerr << "ERROR: " << message << std::endl;
  terminate(1);
}

void warn(const std::string& message) { std::cerr << "WARNING: " << message << std::endl; }
