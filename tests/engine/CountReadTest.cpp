#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "engine/Cost.h"

namespace {

/// Counts as arithmetic leaves them (zeros from subtraction and products, values shrunk back to
/// one limb, negatives) read into 64 bits exactly when they lie in 0..2^64-1.
TEST(CountReadTest, ReadsExactlyTheCountsThatFitSixtyFourBits) {
  const Count big = Count(1) << 70;
  const Count max64 = (Count(1) << 64) - 1;
  struct Case {
    std::string name;
    Count value;
    bool fits;
    uint64_t read;
  };
  const Case cases[] = {
      {"fresh zero", Count(), true, 0},
      {"zero by subtraction", Count(5) - 5, true, 0},
      {"zero from a wide value", big - big, true, 0},
      {"zero by a negative product", Count(-3) * 0, true, 0},
      {"one", Count(1), true, 1},
      {"shrunk from a wide value", big - big + 7, true, 7},
      {"largest", max64, true, UINT64_MAX},
      {"one past", max64 + 1, false, 0},
      {"wide", big, false, 0},
      {"negative", Count(-1), false, 0},
      {"negative wide", -big, false, 0},
  };
  for (const Case& c : cases) {
    uint64_t read = 12345;
    EXPECT_EQ(fitsIn64(c.value, read), c.fits) << c.name;
    if (c.fits) {
      EXPECT_EQ(read, c.read) << c.name;
    }
  }
}

}  // namespace
