#include <gtest/gtest.h>

#include <string>

#include "support/EngineFixture.h"

namespace {

class LateralEventsTest : public EngineTest {
 protected:
  /// Loads the trees and computes the gene node named (or the root when name is empty) of tree 0.
  GeneNodeRooted* compute(const std::string& text, bool noTX, const std::string& name) {
    load(text, noTX);
    openTables(0);
    engine.generator.seed(3);
    GeneNodeRooted* g = name.empty() ? geneRoot(0) : gene(0, name);
    engine.PostOrderGeneTree(g, false);
    return g;
  }
  GeneNodeRooted* cherry() { return gene(0, "A_1")->parent(); }
};

TEST_F(LateralEventsTest, LeafLeavesTheOtherSpeciesByTL) {
  GeneNodeRooted* x = compute("(P,Q);((P_1,P_2),Q_1);", true, "P_1");
  SpeciesNode* P = species("P");
  SpeciesNode* Q = species("Q");
  EXPECT_EQ(engine.lateral(x, Q), 4);
  EXPECT_EQ(engine.countAt(x, Q), 1);
  EXPECT_EQ(engine.lateralChoice(x, Q).recipient, P->index);
  EXPECT_EQ(engine.lateralChoice(x, Q).dummyFlag, 1);
  EXPECT_EQ(engine.lateralChoice(x, Q).strictlyCheaper, 1);
  // P comes before Q in the post-order: its scan still saw Q at INF.
  EXPECT_EQ(engine.lateral(x, P), INF);
  EXPECT_EQ(engine.lateralChoice(x, P).dummyFlag, 0);
  EXPECT_EQ(engine.lateralChoice(x, P).recipient, -1);
  EXPECT_EQ(engine.lateralChoice(x, species("n1")).dummyFlag, 0);
  // The duplications that keep x on Q still see the count of x placed there.
  EXPECT_EQ(engine.placedCount(x, Q), 0);
  EXPECT_EQ(engine.placedCount(x, P), 1);
}

TEST_F(LateralEventsTest, TheGeneRootHasNoLateralEvent) {
  GeneNodeRooted* root = compute("(P,Q);(P_1,P_2);", true, "");
  for (SpeciesNode* s : engine.speciesTree->nodes) {
    EXPECT_EQ(engine.lateral(root, s), INF);
    EXPECT_EQ(engine.lateralChoice(root, s).dummyFlag, 0);
  }
}

TEST_F(LateralEventsTest, DummyLeavesCostTXAndAdditionalNodesNothing) {
  TXCOST = 1;
  GeneNodeRooted* x = compute("(P,Q);((P_1,P_2),Q_1);", false, "P_1");
  // e6 is the dummy leaf on Q's branch, e3 the additional node above Q.
  EXPECT_EQ(engine.lateral(x, species("e6")), 1);
  EXPECT_EQ(engine.lateral(x, species("Q")), 4);
  EXPECT_EQ(engine.lateral(x, species("e3")), INF);
  EXPECT_EQ(engine.lateralChoice(x, species("e3")).dummyFlag, 0);
  EXPECT_EQ(engine.lateralChoice(x, species("e6")).recipient, species("P")->index);
}

TEST_F(LateralEventsTest, AnEquallyCheapLateralEventAddsItsCount) {
  DCOST = 3;
  GeneNodeRooted* c = compute("(A,B);((A_1,A_2),A_3);", true, "A_1");
  c = cherry();
  engine.PostOrderGeneTree(c, false);
  SpeciesNode* B = species("B");
  // On B: two transfers at 4 + 0 + 3, or a TL at 4 + the duplication on A (3).
  EXPECT_EQ(engine.placed(c, B), 7);
  EXPECT_EQ(engine.lateral(c, B), INF);
  EXPECT_EQ(engine.countAt(c, B), 3);
  EXPECT_EQ(engine.placedCount(c, B), 3);
  EXPECT_EQ(engine.lateralChoice(c, B).dummyFlag, 1);
  EXPECT_EQ(engine.lateralChoice(c, B).strictlyCheaper, 0);
  EXPECT_EQ(engine.lateralChoice(c, B).recipient, species("A")->index);
}

TEST_F(LateralEventsTest, AFreeTLWithNoRecipientDoesNotTieWithINF) {
  TLCOST = 0;
  GeneNodeRooted* x = compute("(A,B);((A_1,A_2),A_3);", true, "A_1");
  // Nothing lies beside the root: its best-out cost INF plus 0 equals its placement cost INF.
  SpeciesNode* root = species("n1");
  EXPECT_EQ(engine.lateralChoice(x, root).dummyFlag, 0);
  EXPECT_EQ(engine.countAt(x, root), 0);
  EXPECT_EQ(engine.lateral(x, species("B")), 0);
}

}  // namespace
