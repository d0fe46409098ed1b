#include <gtest/gtest.h>

#include "support/EngineFixture.h"

namespace {

class CostBoundTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    load("(P,Q);(P_1,Q_1);(P_2,Q_2);", true);
    DCOST = 1;
    TCOST = LCOST = TLCOST = TXCOST = 0;
  }
  static constexpr int LIMIT = INF / 4;
};

TEST_F(CostBoundTest, EveryGeneNodeMayAddItsLargestEvent) {
  engine.geneNodeCount = LIMIT - 1;  // one unit per node: the bound stays just below INF / 4
  engine.checkCostBound(1, false);
  engine.geneNodeCount = LIMIT;
  EXPECT_EXIT(engine.checkCostBound(1, false), ::testing::ExitedWithCode(1),
              exactly("ERROR: the costs of gene tree 2 could overflow; use smaller costs\n"));
}

TEST_F(CostBoundTest, NegativeTLCostsLetAChainVisitEverySpeciesNode) {
  DCOST = 0;
  TLCOST = -1;
  int m = static_cast<int>(engine.speciesTree->nodes.size());
  engine.geneNodeCount = (LIMIT - 1) / m;
  engine.checkCostBound(0, false);
  engine.geneNodeCount += 1;
  EXPECT_EXIT(engine.checkCostBound(0, false), ::testing::ExitedWithCode(1),
              exactly("ERROR: the costs of gene tree 1 could overflow; use smaller costs\n"));
  // Without TL events there are no chains to bound.
  engine.checkCostBound(0, true);
}

TEST_F(CostBoundTest, LossesAndExtrasGrowWithTheSpeciesDepth) {
  DCOST = 0;
  LCOST = 1;
  TYPE = 1;
  ADD = 1;
  // maxDepth 2: losses 2 x 2, extra 1 x (4 + 1) once for the event and twice for two hops.
  engine.geneNodeCount = (LIMIT - 1) / (4 + 5 + 2 * 5);
  engine.checkCostBound(0, false);
  engine.geneNodeCount += 1;
  EXPECT_EXIT(engine.checkCostBound(0, false), ::testing::ExitedWithCode(1),
              exactly("ERROR: the costs of gene tree 1 could overflow; use smaller costs\n"));
}

}  // namespace
