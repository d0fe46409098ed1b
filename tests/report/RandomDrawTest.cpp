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
  std::vector<int> widths = {16, 31, 32, 33, 40, 48, 63, 64, 65, 95, 96, 97};
  // Around a quarter of every fixed type's largest value, and its largest value.
  for (int fixed : {128, 256, 512, 640, 768, 896, 1024, 1280, 1536, 1792, 2048, 2560, 3072, 3584,
                    4096, 5120, 6144, 7168, 8192}) {
    for (int bits = fixed - 3; bits <= fixed + 1; ++bits) widths.push_back(bits);
  }
  for (int bits : widths) {
    Count p = 1;
    p <<= bits - 1;
    for (int d = -2; d <= 2; ++d) {
      Count n = p;
      n += d;
      ranges.push_back(n);
    }
  }
  for (int bits : {62,  63,  64,   96,   126,  127,  200,  254,  255,  400, 510,
                   511, 700, 1022, 1500, 2046, 3000, 4094, 6000, 8190, 9000}) {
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
    // Random ranges of every width up to 64 bits, up to 600 bits, and (fewer) up to 8,300 bits.
    for (int i = 0; i < 50; ++i) {
      uint64_t hi = mix(), lo = mix();
      int shift = static_cast<int>(mix() % 64);
      ranges.push_back(Count(((hi << 32) | lo) >> shift) + 1);
      Count wide = 0;
      for (int word = 0; word < 19; ++word) wide = (wide << 32) | mix();
      ranges.push_back((wide >> static_cast<int>(mix() % 600)) + 1);
      if (i % 10 != 0) continue;
      Count huge = 0;
      for (int word = 0; word < 260; ++word) huge = (huge << 32) | mix();
      ranges.push_back((huge >> static_cast<int>(mix() % 8300)) + 1);
    }
    for (const Count& n : ranges) {
      ASSERT_EQ(drawing64.getRandom(n), drawingBig.getRandomBig(n)) << "range " << n;
      ASSERT_TRUE(drawing64.generator == drawingBig.generator) << "range " << n;
    }
  }
}

}  // namespace
