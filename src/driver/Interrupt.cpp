#include "driver/Interrupt.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>

namespace {

// A lock-free mirror of `quiet`: the handler may run on any thread at any moment, and a plain
// bool written by the program thread would be a data race. Silent until the options are read.
std::atomic<bool> interruptQuiet{true};
static_assert(std::atomic<bool>::is_always_lock_free, "the handler needs a lock-free flag");

constexpr char INTERRUPT_MESSAGE[] = "\nUser interrupt... stop immediately, bye!\n";

}  // namespace

void interruptFunction(int) {
  // Only async-signal-safe calls here: write and _exit.
  if (!interruptQuiet.load()) {
    [[maybe_unused]] ssize_t written =
        write(STDOUT_FILENO, INTERRUPT_MESSAGE, sizeof INTERRUPT_MESSAGE - 1);
  }
  _exit(1);
}

void installInterruptHandler() {
  struct sigaction action {};
  action.sa_handler = interruptFunction;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;
  sigaction(SIGINT, &action, nullptr);
}

void setInterruptQuiet(bool silent) { interruptQuiet.store(silent); }
