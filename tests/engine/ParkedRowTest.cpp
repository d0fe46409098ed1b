#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/ParkedRow.h"

namespace {

/// A row of 4 cells with a TL/TX strictly cheaper at cell 2 and the given count at cell 1.
CostRow sampleRow(const Count& big, const Count& kept) {
  CostRow row(4);
  row.placed = {0, 5, 7, INF};
  row.lateral = {INF, INF, 6, INF};
  row.count = {1, big, 3, 0};
  row.keptCount[2] = kept;
  // Ignored where no TL/TX replaced the count: the engine never reads it there.
  row.keptCount[0] = 99;
  return row;
}

TEST(ParkedRowTest, UnpackGivesBackEverythingTheEngineReads) {
  const Count beyond64 = Count(1) << 70;
  for (const Count& big : std::vector<Count>{Count(12), Count(~0ull), beyond64, beyond64 << 70}) {
    // Built in place: GCC misreads the bounds of some cpp_int expression temporaries.
    Count kept = big;
    kept += 1;
    const CostRow row = sampleRow(big, kept);
    std::unique_ptr<CostRow> back = ParkedRow(row).unpack();
    EXPECT_EQ(back->placed, row.placed);
    EXPECT_EQ(back->lateral, row.lateral);
    EXPECT_EQ(back->count, row.count) << big;
    EXPECT_EQ(back->keptCount[2], kept);
    EXPECT_EQ(back->keptCount[0], 0);
  }
}

}  // namespace
