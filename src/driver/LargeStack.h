#pragma once

#include <pthread.h>

#include <functional>

/// Runs entry(argc, argv) on a thread with a very large stack (reserved, committed only as used)
/// and returns its result, so that the recursive reader and engine can follow very deep trees.
/// Falls back to smaller stacks, and finally to the calling thread, when the system refuses.
int runWithLargeStack(int (*entry)(int, char**), int argc, char** argv);

/// A thread with a stack as large as runWithLargeStack gives (with the same fallbacks), for work
/// that recurses as deep as the program thread's. Joined by join() or the destructor. When the
/// system refuses every stack size, no thread runs (started() is false).
class LargeStackThread {
 public:
  explicit LargeStackThread(std::function<void()> body);
  ~LargeStackThread();
  LargeStackThread(const LargeStackThread&) = delete;
  LargeStackThread& operator=(const LargeStackThread&) = delete;
  void join();
  bool started() const { return running; }

 private:
  std::function<void()> body;
  pthread_t thread{};
  bool running = false;
};
