#include <gtest/gtest.h>

#include <boost/random/mersenne_twister.hpp>
#include <cstdint>
#include <vector>

#include "engine/DTLreconciliation.h"

namespace {

// The ranges around every place where Boost's algorithm changes branch: one value, small ranges,
// the 32-bit engine range and its neighbours, several 32-bit words, and the narrowing limits.
std::vector<Count> interestingRanges() {
  std::vector<Count> ranges;
  for (int n = 1; n <= 300; ++n) ranges.push_back(n);
  for (int bits : {16,  31,  32,  33,  40,  48,  63,  64,  65,  95,  96,  97,  125, 126,
                   127, 128, 129, 253, 254, 255, 256, 257, 509, 510, 511, 512, 513}) {
    Count p = 1;
    p <<= bits - 1;
    for (int d = -2; d <= 2; ++d) {
      Count n = p;
      n += d;
      ranges.push_back(n);
    }
  }
  for (int bits : {62, 63, 64, 96, 126, 127, 200, 254, 255, 400, 510, 511, 700}) {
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
    // Random ranges of every width up to 64 bits, and up to 600 bits, as well.
    for (int i = 0; i < 50; ++i) {
      uint64_t hi = mix(), lo = mix();
      int shift = static_cast<int>(mix() % 64);
      ranges.push_back(Count(((hi << 32) | lo) >> shift) + 1);
      Count wide = 0;
      for (int word = 0; word < 19; ++word) wide = (wide << 32) | mix();
      ranges.push_back((wide >> static_cast<int>(mix() % 600)) + 1);
    }
    for (const Count& n : ranges) {
      ASSERT_EQ(drawing64.getRandom(n), drawingBig.getRandomBig(n)) << "range " << n;
      ASSERT_TRUE(drawing64.generator == drawingBig.generator) << "range " << n;
    }
  }
}

}  // namespace
