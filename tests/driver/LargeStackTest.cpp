#include <gtest/gtest.h>
#include <pthread.h>

#include <cstddef>

#include "driver/LargeStack.h"

namespace {

std::size_t stackBytesSeen = 0;

int recordStackSize(int argc, char**) {
  pthread_attr_t attributes;
  if (pthread_getattr_np(pthread_self(), &attributes) == 0) {
    pthread_attr_getstacksize(&attributes, &stackBytesSeen);
    pthread_attr_destroy(&attributes);
  }
  return argc + 40;
}

/// Recursion far deeper than a default 8 MiB stack allows.
int depth(int n) {
  volatile char frame[1024];
  frame[0] = 1;
  if (n == 0) return 0;
  return depth(n - 1) + frame[0];  // the read after the call keeps every frame alive
}

int deepRecursion(int, char**) { return depth(100000) == 100000 ? 0 : 1; }

TEST(LargeStackTest, ReturnsTheStatusOfTheEntry) {
  char* argv[] = {nullptr};
  EXPECT_EQ(runWithLargeStack(recordStackSize, 2, argv), 42);
  EXPECT_GE(stackBytesSeen, std::size_t{1} << 30);
}

TEST(LargeStackTest, CarriesRecursionBeyondTheDefaultStack) {
  char* argv[] = {nullptr};
  EXPECT_EQ(runWithLargeStack(deepRecursion, 0, argv), 0);
}

}  // namespace
