#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include "driver/Interrupt.h"

namespace {

// Standard output is sent to standard error inside the dying child, where the test can match it.
void interruptWithStdoutOnStderr(bool silent) {
  dup2(STDERR_FILENO, STDOUT_FILENO);
  installInterruptHandler();
  setInterruptQuiet(silent);
  raise(SIGINT);
}

TEST(InterruptDeathTest, SaysByeAndExitsWithOne) {
  EXPECT_EXIT(interruptWithStdoutOnStderr(false), testing::ExitedWithCode(1),
              "^\nUser interrupt\\.\\.\\. stop immediately, bye!\n$");
}

TEST(InterruptDeathTest, QuietInterruptExitsSilently) {
  EXPECT_EXIT(interruptWithStdoutOnStderr(true), testing::ExitedWithCode(1), "^$");
}

}  // namespace
