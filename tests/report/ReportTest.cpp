/*
 * Checks the closing step for one gene tree: drawing a root placement among the cheapest, writing
 * the reconciliation with its totals, and adding to the sums over several trees. The cost row and
 * the placements are filled by hand, so the minimum, the number of solutions and the events are
 * known beforehand. The loss count is derived from the cost that the other events leave over, and
 * has a table of its own.
 */
#include <gtest/gtest.h>

#include <boost/random/uniform_int_distribution.hpp>
#include <sstream>
#include <string>

#include "support/ReportFixture.h"

namespace {

class OutputReconciliationCostTest : public ReportTest {
 protected:
  /// (A_1,B_1) on (A,B): the root costs 5 on A (count 1) and on B (count 3), 7 on n1; each root
  /// placement is a duplication keeping both leaves there.
  void SetUp() override {
    ReportTest::SetUp();
    load("(A,B);(A_1,B_1);(A_2,B_2);", true);
  }
  // openTables has to come first: it numbers the gene nodes and empties the tables, and blankRow
  // then stores the row under the node's number.
  void prepare(int k) {
    openTables(k);
    root = geneRoot(k);
    CostRow& row = blankRow(root);
    setCell(row, "A", 5, 1);
    setCell(row, "B", 5, 3);
    // Dearer than the minimum of 5, so n1 must not appear among the root candidates or add to the
    // number of solutions.
    setCell(row, "n1", 7, 1);
    place(root, "A", record(EVENT_DUPLICATION, "A", "A"));
    place(root, "B", record(EVENT_DUPLICATION, "B", "B"));
    engine.leftRightDescendants(root);
  }
  void setCell(CostRow& row, const char* s, int cost, int count) {
    row.placed[species(s)->index] = cost;
    row.count[species(s)->index] = count;
  }
  GeneNodeRooted* root = nullptr;
};

TEST_F(OutputReconciliationCostTest, DrawsTheRootAmongTheCheapestPlacements) {
  for (uint32_t seed = 1; seed <= 8; ++seed) {
    prepare(0);
    engine.generator.seed(seed);
    boost::random::mt19937 copy = engine.generator;
    // The counts 1 and 3 of the two cheapest cells add up to 4. So r 1 means A and r 2 to 4 mean
    // B, and the copied generator foretells the engine's choice.
    Count r = boost::random::uniform_int_distribution<Count>(1, 4)(copy);
    std::string s = r == 1 ? "A" : "B";
    std::ostringstream out;
    // The events of the previous round must be cleared, or they would enter this tree's counts and
    // distort its losses. Here cost 5 less 2 for the duplication leaves 3 losses.
    engine.sampledEvents = EventCounts{};
    engine.OutputReconciliationCost(out, root, false);
    EXPECT_EQ(
        out.str(),
        "\nReconciliation:\nA_1: Leaf Node\nB_1: Leaf Node\nm1 = LCA[A_1, B_1]: Duplication, "
        "Mapping --> " +
            s +
            "\n\n"
            "The minimum reconciliation cost is: 5 (Duplications: 1, Transfers: 0, Losses: 3, "
            "TL events: 0, TX events: 0)\n"
            "Total number of optimal solutions: 4\n"
            "Total number of candidates for gene birth: 2\n");
  }
}

TEST_F(OutputReconciliationCostTest, SummaryWritesNothingAndAddsEachTreesRoundedLosses) {
  LCOST = 2;
  for (int k = 0; k < 2; ++k) {
    // No seed is needed: whether A or B is drawn, the tree has cost 5 and one duplication.
    prepare(k);
    engine.sampledEvents = EventCounts{};
    std::ostringstream out;
    engine.OutputReconciliationCost(out, root, true);
    EXPECT_EQ(out.str(), "");
  }
  EXPECT_EQ(engine.totalCost, 10);
  EXPECT_EQ(engine.totalDuplications, 2);
  EXPECT_EQ(engine.totalLosses, 2);  // (5 - 2) / 2 per tree, not (10 - 4) / 2
  // The number of solutions is that of the latest tree, 1 + 3, and not a sum like the totals
  // above; the two root candidates are likewise A and B of one tree.
  EXPECT_EQ(engine.solutionCount, 4);
  EXPECT_EQ(engine.rootCandidates.size(), 2u);
}

TEST_F(OutputReconciliationCostTest, ARootWithoutAFinitePlacementEndsTheRun) {
  openTables(1);
  // The fresh row holds INF in each cell, so there is no minimum to draw from.
  blankRow(geneRoot(1));
  std::ostringstream out;
  EXPECT_EXIT(engine.OutputReconciliationCost(out, geneRoot(1), false),
              ::testing::ExitedWithCode(1),
              exactly("ERROR: no optimal reconciliation for gene tree 2\n"));
}

// M is the total cost of a tree and losses the expected result; extras is a cost amount, while the
// fields from duplications to tx are numbers of events.
struct LossCase {
  int M, lossCost, duplications, transfers, tl, tx, extras, losses;
};

TEST_F(OutputReconciliationCostTest, LossesAreWhatTheEventsLeaveOfTheCost) {
  const LossCase cases[] = {
      {9, 1, 1, 1, 0, 0, 0, 4},   // D 2 + T 3 + 4 losses
      {7, 2, 1, 0, 0, 0, 0, 2},   // 5 units left, rounded toward zero
      {9, 1, 1, 1, 0, 0, 1, 3},   // a distance extra is not a loss
      {10, 1, 0, 0, 1, 1, 0, 2},  // TL 4 + TX 4
  };
  for (const LossCase& c : cases) {
    LCOST = c.lossCost;
    // The values are matched by position, so their order must follow the fields of EventCounts.
    // The third case gives 9 - 2 - 3 - 1 = 3 losses.
    engine.sampledEvents = EventCounts{c.duplications, c.transfers, c.tl, c.tx, c.extras};
    EXPECT_EQ(engine.lossCount(c.M), c.losses) << "cost " << c.M;
  }
}

}  // namespace
