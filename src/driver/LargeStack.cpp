/*
 * Runs code on a thread with a large stack, halving the request from 4 GiB down to 64 MiB until a
 * thread starts. If none does, the program entry runs on the caller's own stack, while
 * LargeStackThread tries a thread of default size. The thread works on data held by its starter,
 * which must stay in place until the join.
 */
#include "driver/LargeStack.h"

#include <pthread.h>

#include <cstddef>
#include <cstdint>
#include <utility>

namespace {

// 4 GiB holds 100,000 nested parentheses with a wide margin, also under the sanitizers.
constexpr std::uint64_t LARGE_STACK_BYTES = std::uint64_t{4} << 30;
constexpr std::uint64_t SMALLEST_STACK_BYTES = std::uint64_t{64} << 20;

struct EntryCall {
  int (*entry)(int, char**);
  int argc;
  char** argv;
  int status;
};

void* callEntry(void* data) {
  auto* call = static_cast<EntryCall*>(data);
  call->status = call->entry(call->argc, call->argv);
  return nullptr;
}

void* callBody(void* data) {
  (*static_cast<std::function<void()>*>(data))();
  return nullptr;
}

bool startThread(pthread_t& thread, std::uint64_t stackBytes, void* (*start)(void*), void* data) {
  // Where size_t has 32 bits, 4 GiB is one more than SIZE_MAX and the cast would give 0; refusing
  // makes the caller try 2 GiB.
  if (stackBytes > SIZE_MAX) return false;
  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0) return false;
  bool started =
      pthread_attr_setstacksize(&attributes, static_cast<std::size_t>(stackBytes)) == 0 &&
      pthread_create(&thread, &attributes, start, data) == 0;
  pthread_attr_destroy(&attributes);
  return started;
}

}  // namespace

int runWithLargeStack(int (*entry)(int, char**), int argc, char** argv) {
  EntryCall call{entry, argc, argv, 1};
  for (std::uint64_t bytes = LARGE_STACK_BYTES; bytes >= SMALLEST_STACK_BYTES; bytes /= 2) {
    pthread_t thread;
    if (startThread(thread, bytes, callEntry, &call)) {
      pthread_join(thread, nullptr);
      return call.status;
    }
  }
  return entry(argc, argv);
}

LargeStackThread::LargeStackThread(std::function<void()> work) : body(std::move(work)) {
  for (std::uint64_t bytes = LARGE_STACK_BYTES; bytes >= SMALLEST_STACK_BYTES; bytes /= 2) {
    if (startThread(thread, bytes, callBody, &body)) {
      running = true;
      return;
    }
  }
  // If this fails too, running stays false: body is not called and join() returns at once.
  running = pthread_create(&thread, nullptr, callBody, &body) == 0;
}

LargeStackThread::~LargeStackThread() { join(); }

void LargeStackThread::join() {
  if (!running) return;
  pthread_join(thread, nullptr);
  // Lets the destructor follow an explicit join(), since a thread may be joined only once.
  running = false;
}
