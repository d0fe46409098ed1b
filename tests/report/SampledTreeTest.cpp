/*
 * Checks what is kept of one reconciliation for drawing it: the species nodes each gene lineage
 * passes, the side lost at each, and its lateral steps. A SampledTree is handed to the walk as its
 * writer and fills itself from the reported events. The tests then read single gene nodes, with
 * passes turning the recorded losses into short texts.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "report/ReconciliationWalk.h"
#include "report/SampledTree.h"
#include "support/ReportFixture.h"
#include "tree/GeneNode.h"

namespace {

/// "at/lost" for every pass of the lineage above g, in the order they happen.
std::vector<std::string> passes(const SampledTree& tree, GeneNodeRooted* g) {
  std::vector<std::string> out;
  for (const LossPass& p : tree.at(g).passes) {
    // Both locations go through parsedLocation first, so the expected names are the same with and
    // without additional nodes in the species tree.
    out.push_back(speciesName(parsedLocation(p.at)) + "/" + speciesName(parsedLocation(p.lost)));
  }
  return out;
}

using Names = std::vector<std::string>;

class SampledTreeTest : public ReportTest {
 protected:
  // Runs before any placement, since it opens the tables that place and lateralEvent fill. It also
  // sets a and b to the root's children in the order of the Newick text.
  void prepare(const char* text, bool noTX) {
    load(text, noTX);
    openTables(0);
    root = geneRoot(0);
    a = root->child(0);
    b = root->child(1);
  }
  // The tree is built for the same root and tree index that the walk is given, and is complete
  // only once the walk returns.
  SampledTree walk(const char* s) {
    SampledTree tree(engine, root, 0);
    walkReconciliation(engine, tree, species(s), root, 0);
    return tree;
  }
  GeneNodeRooted* root = nullptr;
  GeneNodeRooted* a = nullptr;
  GeneNodeRooted* b = nullptr;
};

TEST_F(SampledTreeTest, ASpeciationChildLosesTheSideOfEveryNodeItPasses) {
  prepare("(((A,B),C),D);(A_1,D_1);", true);
  // n2 is the parent of n3 and C, and n3 that of A and B. A_1 enters n2 from the speciation on n1,
  // so it passes n2 and n3 on its way to A, while D_1 arrives at D at once.
  place(root, "n1", record(EVENT_SPECIATION, "A", "D"));
  SampledTree tree = walk("n1");
  EXPECT_EQ(passes(tree, a), (Names{"n2/C", "n3/B"}));
  EXPECT_EQ(passes(tree, b), Names{});
  EXPECT_EQ(tree.lossCount(), 2);
}

TEST_F(SampledTreeTest, AdditionalNodesAreStepsWithoutLoss) {
  // With TX events on, the path from the parsed root down to A also passes e-nodes, which share
  // the depth of the parsed node below them: the losses are still one per parsed node passed.
  prepare("(((A,B),C),D);(A_1,D_1);", false);
  place(root, "n1", record(EVENT_SPECIATION, "A", "D"));
  SampledTree tree = walk("n1");
  EXPECT_EQ(passes(tree, a), (Names{"n2/C", "n3/B"}));
  EXPECT_EQ(tree.lossCount(), 2);
}

TEST_F(SampledTreeTest, ADuplicatedCopyThatDescendsLosesTheOtherSideFirst) {
  prepare("((A,B),C);(A_1,A_2);", true);
  place(root, "n1", record(EVENT_DUPLICATION, "A", "n1"));
  SampledTree tree = walk("n1");
  // After a duplication the copy is still on n1, so n1 counts as passed and C is lost. After a
  // speciation on n1 the child would start below it, and only n2/B would remain.
  EXPECT_EQ(passes(tree, a), (Names{"n1/C", "n2/B"}));
  EXPECT_EQ(passes(tree, b), Names{});  // kept on n1 itself
}

TEST_F(SampledTreeTest, ATransferredChildStartsAtItsRecipient) {
  prepare("((A,B),C);(A_1,C_1);", true);
  // The first two names are where the children go, the third is the recipient. A_1 stays with the
  // donor and descends from n2 to A, while C_1 is the one carried across.
  place(root, "n2", record(EVENT_TRANSFER, "A", "C", "C"));
  SampledTree tree = walk("n2");
  EXPECT_EQ(passes(tree, a), Names{"n2/B"});
  EXPECT_FALSE(tree.at(a).arrivedByTransfer);
  EXPECT_TRUE(tree.at(b).arrivedByTransfer);
  EXPECT_EQ(speciesName(tree.at(root).recipient), "C");
}

TEST_F(SampledTreeTest, ALateralChainIsRecordedInTheOrderItHappens) {
  prepare("(A,(B,C));(A_1,B_1);", true);
  place(root, "n1", record(EVENT_SPECIATION, "A", "n2"));
  lateralEvent(b, "n2", "A", true);
  lateralEvent(b, "A", "B", true);
  SampledTree tree = walk("n1");
  // Stored from the first step to the last, n2 to A and then A to B, although the walk reports the
  // far end of a chain first.
  const std::vector<LateralStep>& steps = tree.at(b).laterals;
  ASSERT_EQ(steps.size(), 2u);
  EXPECT_EQ(speciesName(steps[0].from) + ">" + speciesName(steps[0].to), "n2>A");
  EXPECT_EQ(speciesName(steps[1].from) + ">" + speciesName(steps[1].to), "A>B");
  std::vector<std::string> order;
  // The walk order lists each gene node once, children before their parent; the two lateral steps
  // of B_1 add no entries.
  for (GeneNodeRooted* g : tree.walkOrder()) order.push_back(geneNodeName(g));
  EXPECT_EQ(order, (Names{"A_1", "B_1", "m1"}));
}

}  // namespace
