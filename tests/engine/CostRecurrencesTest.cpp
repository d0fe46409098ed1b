#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "support/EngineFixture.h"

namespace {

class CostRecurrencesTest : public EngineTest {
 protected:
  /// Loads the trees and computes gene tree 0 entirely.
  void compute(const std::string& text, bool noTL, bool noTX) {
    load(text, noTX);
    openTables(0);
    engine.generator.seed(7);
    engine.PostOrderGeneTree(geneRoot(0), noTL);
  }
  void expectCell(const char* s, int cost, int count, int8_t event) {
    SCOPED_TRACE(s);
    EXPECT_EQ(engine.placed(geneRoot(0), species(s)), cost);
    EXPECT_EQ(engine.countAt(geneRoot(0), species(s)), count);
    EXPECT_EQ(engine.placementChoice(geneRoot(0), species(s)).event, event);
  }
  int indexOf(const char* s) { return species(s)->index; }
};

TEST_F(CostRecurrencesTest, SpeciationSplitsTheChildrenOverBothSubtrees) {
  compute("(P,Q);(P_1,Q_1);", true, true);
  expectCell("n1", 0, 1, EVENT_SPECIATION);
  const PlacementChoice& root = engine.placementChoice(geneRoot(0), species("n1"));
  EXPECT_EQ(root.leftSpecies, indexOf("P"));
  EXPECT_EQ(root.rightSpecies, indexOf("Q"));
  EXPECT_EQ(root.recipient(), -1);
  // On a leaf only the transfer that keeps its own child there is possible.
  expectCell("P", 3, 1, EVENT_TRANSFER);
  const PlacementChoice& atP = engine.placementChoice(geneRoot(0), species("P"));
  EXPECT_EQ(atP.leftSpecies, indexOf("P"));
  EXPECT_EQ(atP.rightSpecies, indexOf("Q"));
  EXPECT_EQ(atP.recipient(), indexOf("Q"));
  // Variant 2 transfers child 0: the recipient is its place.
  const PlacementChoice& atQ = engine.placementChoice(geneRoot(0), species("Q"));
  EXPECT_EQ(atQ.leftSpecies, indexOf("P"));
  EXPECT_EQ(atQ.rightSpecies, indexOf("Q"));
  EXPECT_EQ(atQ.recipient(), indexOf("P"));
}

TEST_F(CostRecurrencesTest, BothLeavesOnOneSpecies) {
  compute("(P,Q);(P_1,P_2);", true, true);
  expectCell("P", 2, 1, EVENT_DUPLICATION);
  const PlacementChoice& atP = engine.placementChoice(geneRoot(0), species("P"));
  EXPECT_EQ(atP.leftSpecies, indexOf("P"));
  EXPECT_EQ(atP.rightSpecies, indexOf("P"));
  // Nothing reaches Q: the cell keeps INF, count 0 and no choice.
  expectCell("Q", INF, 0, EVENT_NONE);
  EXPECT_EQ(engine.placementChoice(geneRoot(0), species("Q")).leftSpecies, -1);
  // Only the duplication whose copies both descend into P and lose Q's side.
  expectCell("n1", 4, 1, EVENT_DUPLICATION);
  const PlacementChoice& atRoot = engine.placementChoice(geneRoot(0), species("n1"));
  EXPECT_EQ(atRoot.leftSpecies, indexOf("P"));
  EXPECT_EQ(atRoot.rightSpecies, indexOf("P"));
}

TEST_F(CostRecurrencesTest, EquallyCheapArrangementsAddTheirCounts) {
  TLCOST = 1;
  // Either leaf may descend into B and leave it by a TL event back to A.
  compute("(A,B);(A_1,A_2);", false, true);
  expectCell("n1", 1, 2, EVENT_SPECIATION);
  expectCell("A", 2, 1, EVENT_DUPLICATION);
  expectCell("B", 4, 2, EVENT_TRANSFER);
}

TEST_F(CostRecurrencesTest, CountsGoBeyondSixtyFourBits) {
  // 70 cherries of two A leaves, each with two optimal TL arrangements, joined by duplications.
  std::string tree = "(A_1,A_2)";
  for (int k = 2; k <= 70; ++k) {
    tree = "(" + tree + ",(A_" + std::to_string(2 * k - 1) + ",A_" + std::to_string(2 * k) + "))";
  }
  TLCOST = 1;
  compute("(A,B);" + tree + ";", false, true);
  EXPECT_EQ(engine.placed(geneRoot(0), species("n1")), 3 * 70 - 2);
  EXPECT_EQ(engine.countAt(geneRoot(0), species("n1")), Count(1) << 70);
}

/// Cost rows given by hand to the two leaves of (P_1,Q_1) on (P,Q) with additional nodes; the cell
/// of the gene root on e2, the additional node above P, is then computed.
struct AdditionalCase {
  const char* name;
  bool aOnP;         ///< P_1 costs 0 on P
  bool bOnP;         ///< Q_1 also costs 0 on P (makes a duplication on P cheapest)
  bool aLateralOnE;  ///< P_1 reaches the dummy leaf e5 by TL/TX at cost 0
  int cost;
  int8_t event;
};

void PrintTo(const AdditionalCase& c, std::ostream* os) { *os << c.name; }

class AdditionalNodeRuleTest : public CostRecurrencesTest,
                               public ::testing::WithParamInterface<AdditionalCase> {};

TEST_P(AdditionalNodeRuleTest, TransferOnTheEdgeAboveAParsedNode) {
  const AdditionalCase& c = GetParam();
  load("(P,Q);(P_1,Q_1);", false);
  openTables(0);
  GeneNodeRooted* a = gene(0, "P_1");
  GeneNodeRooted* b = gene(0, "Q_1");
  CostRow& rowA = blankRow(a);
  CostRow& rowB = blankRow(b);
  if (c.aOnP) {
    rowA.placed[indexOf("P")] = 0;
    rowA.count[indexOf("P")] = 1;
  }
  rowB.placed[indexOf("Q")] = 0;
  rowB.count[indexOf("Q")] = 1;
  if (c.bOnP) {
    rowB.placed[indexOf("P")] = 0;
    rowB.count[indexOf("P")] = 1;
  }
  if (c.aLateralOnE) {
    rowA.lateral[indexOf("e5")] = 0;
    rowA.count[indexOf("e5")] = 1;
  }
  blankRow(geneRoot(0));
  engine.PostOrderSpeciesTree(geneRoot(0), species("e2"));
  expectCell("e2", c.cost, c.cost == INF ? 0 : 1, c.event);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AdditionalNodeRuleTest,
    ::testing::Values(
        // P's own cell holds the same transfer (cost 3): dropped, nothing else is finite.
        AdditionalCase{"explainedByTheParsedNode", true, false, false, INF, EVENT_NONE},
        // P prefers a duplication (2), the dummy leaf is impossible: the transfer (3) stays and
        // beats the duplication into P (4).
        AdditionalCase{"offered", true, true, false, 3, EVENT_TRANSFER},
        // P_1 hangs only from the dummy leaf: the transfer there (3) is not above the one on
        // e2 (1 loss + 3), which is dropped.
        AdditionalCase{"explainedByTheDummyLeaf", false, false, true, INF, EVENT_NONE}),
    [](const ::testing::TestParamInfo<AdditionalCase>& param) { return param.param.name; });

}  // namespace
