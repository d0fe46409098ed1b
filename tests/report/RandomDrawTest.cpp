#include <gtest/gtest.h>

#include <boost/random/mersenne_twister.hpp>
#include <cstdint>
#include <vector>

#include "engine/DTLreconciliation.h"

namespace {

// The ranges around every place where Boost's algorithm changes branch: one value, small ranges,
// the 32-bit engine range and its neighbours, several 32-bit words, and the narrowing limit.
std::vector<Count> interestingRanges() {
  std::vector<Count> ranges;
  for (int n = 1; n <= 300; ++n) ranges.push_back(n);
  for (int bits : {16, 31, 32, 33, 40, 48, 63, 64, 65}) {
    Count p = 1;
    p <<= bits - 1;
    for (int d = -2; d <= 2; ++d) {
      Count n = p;
      n += d;
      ranges.push_back(n);
    }
  }
  for (int bits : {62, 63, 64, 96}) {
    Count n = 1;
    n <<= bits;
    ranges.push_back(n);
  }
  return ranges;
}

TEST(RandomDraw, NarrowDrawsEqualCppIntDrawsAndLeaveTheSameGeneratorState) {
  DTLreconciliation drawing64;
  DTLreconciliation drawingBig;
  boost::random::mt19937 mix(7);
  std::vector<Count> ranges = interestingRanges();
  for (int round = 0; round < 40; ++round) {
    // Random ranges of every width up to 64 bits as well.
    for (int i = 0; i < 50; ++i) {
      uint64_t hi = mix(), lo = mix();
      int shift = static_cast<int>(mix() % 64);
      ranges.push_back(Count(((hi << 32) | lo) >> shift) + 1);
    }
    for (const Count& n : ranges) {
      ASSERT_EQ(drawing64.getRandom(n), drawingBig.getRandomBig(n)) << "range " << n;
      ASSERT_TRUE(drawing64.generator == drawingBig.generator) << "range " << n;
    }
  }
}

}  // namespace
