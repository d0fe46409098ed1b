#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

#include "support/EngineFixture.h"

namespace {

class SpeciesPreparationTest : public EngineTest {
 protected:
  void expectColumnsAndPositions();
};

// The tables' columns are the in-order numbers; the list order survives as the positions, which
// the picks among equal costs follow. Both must name every node exactly once, and the run's maps
// between them must agree.
void SpeciesPreparationTest::expectColumnsAndPositions() {
  const std::vector<SpeciesNode*>& nodes = engine.speciesTree->nodes;
  const std::size_t m = nodes.size();
  ASSERT_EQ(engine.columns.size(), m);
  ASSERT_EQ(engine.columnOfPosition.size(), m);
  std::vector<int> seen(m, 0);
  std::size_t moved = 0;
  for (std::size_t p = 0; p < m; ++p) {
    SpeciesNode* z = nodes[p];
    EXPECT_EQ(z->position, static_cast<int>(p));
    EXPECT_EQ(z->index, z->inOrder);
    ASSERT_GE(z->index, 0);
    ASSERT_LT(static_cast<std::size_t>(z->index), m);
    ++seen[static_cast<std::size_t>(z->index)];
    EXPECT_EQ(engine.speciesAt(z->index), z);
    EXPECT_EQ(engine.speciesAtPosition(z->position), z);
    EXPECT_EQ(engine.columnOfPosition[p], z->index);
    moved += z->index != z->position;
  }
  EXPECT_EQ(std::vector<int>(m, 1), seen);
  // Otherwise the test could not tell a column from a position.
  EXPECT_GT(moved, 0u);
}

TEST_F(SpeciesPreparationTest, ColumnsAndPositionsWithAdditionalNodes) {
  load("((A,B),(C,(D,E,F)));(A_1,F_1);", false);
  expectColumnsAndPositions();
}

TEST_F(SpeciesPreparationTest, ColumnsAndPositionsOfTheParsedTreeAlone) {
  load("((A,B),(C,(D,E,F)));(A_1,F_1);", true);
  expectColumnsAndPositions();
}

}  // namespace
