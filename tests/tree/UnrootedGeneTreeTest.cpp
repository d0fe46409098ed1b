#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/TreeHelpers.h"
#include "tree/DirectedSubtrees.h"
#include "tree/UnrootedGeneTree.h"

namespace {

/// The leaves below a directed subtree, in child order.
std::string leavesOf(GeneNodeRooted* x, const std::vector<std::string>& names) {
  if (x->isLeaf()) return names[x->treeNumber];
  return leavesOf(x->child(0), names) + leavesOf(x->child(1), names);
}

/// Every rooting of a tree, written as the run writes a gene tree.
std::vector<std::string> rootingsOf(const std::string& text) {
  auto tree = parseGeneTree(text);
  UnrootedGeneTree unrooted(*tree);
  std::vector<std::string> written;
  for (GeneNodeRooted* lower : unrooted.branches) {
    auto rooted = unrooted.rootedAbove(lower);
    written.push_back(geneNewick(*rooted));
  }
  return written;
}

TEST(UnrootedGeneTreeTest, BranchesAreTheLowerNodesInNodesOrderWithTheRootBranchFirst) {
  auto tree = parseGeneTree("((a,b),(c,d));");
  UnrootedGeneTree unrooted(*tree);
  std::vector<std::string> lower;
  for (GeneNodeRooted* x : unrooted.branches) lower.push_back(nameOf(x));
  // (a,b), a, b, then c and d: (c,d) shares the root branch with (a,b).
  EXPECT_EQ(lower, (std::vector<std::string>{"", "a", "b", "c", "d"}));
}

TEST(UnrootedGeneTreeTest, RootingsKeepTheLowerSideFirstAndNumberInPreorder) {
  EXPECT_EQ(
      rootingsOf("((a,b),(c,d));"),
      (std::vector<std::string>{"((a,b)m2,(c,d)m5)m1", "(a,(b,(c,d)m5)m3)m1", "(b,(a,(c,d)m5)m3)m1",
                                "(c,(d,(a,b)m5)m3)m1", "(d,(c,(a,b)m5)m3)m1"}));
}

TEST(UnrootedGeneTreeTest, TheRootBranchGivesBackTheTreeAsRead) {
  for (const std::string text : {"(((a,b),c),(d,(e,f)));", "(a,((b,c),d));", "(a,b);"}) {
    EXPECT_EQ(rootingsOf(text).front(), geneNewick(*parseGeneTree(text))) << text;
  }
}

TEST(UnrootedGeneTreeTest, TwoLeavesHaveOneBranch) {
  EXPECT_EQ(rootingsOf("(a,b);"), (std::vector<std::string>{"(a,b)m1"}));
}

TEST(UnrootedGeneTreeTest, RootingsCopyLabelsMappingsAndTreeNumber) {
  auto tree = parseGeneTree("((a,b)x,(c,d)y);");
  for (GeneNodeRooted* g : tree->nodes) g->treeNumber = 4;
  UnrootedGeneTree unrooted(*tree);
  auto rooted = unrooted.rootedAbove(findNode(*tree, "c"));
  EXPECT_EQ(geneNewick(*rooted), "(c,(d,(a,b)m5x)m3y)m1");
  EXPECT_EQ(rooted->leaves.size(), 4u);
  for (GeneNodeRooted* g : rooted->nodes) EXPECT_EQ(g->treeNumber, 4);
}

TEST(DirectedSubtreesTest, EveryBranchJoinsItsTwoSidesAndEverySideIsComputedOnce) {
  auto tree = parseGeneTree("(((a,b),c),(d,(e,f)));");
  std::vector<std::string> names;
  // Leaves carry their position in a name list through treeNumber, for leavesOf.
  for (GeneNodeRooted* g : tree->leaves) {
    g->treeNumber = static_cast<int>(names.size());
    names.push_back(nameOf(g));
  }
  UnrootedGeneTree unrooted(*tree);
  DirectedSubtrees subtrees(unrooted);
  // 2 x 9 branches directed subtrees, one step each, and one step per branch.
  ASSERT_EQ(unrooted.branches.size(), 9u);
  EXPECT_EQ(subtrees.nodes.size(), 18u);
  EXPECT_EQ(subtrees.steps.size(), 27u);
  std::vector<char> done(subtrees.nodes.size() + 1, 0);
  for (const DirectedSubtrees::Step& step : subtrees.steps) {
    if (step.subtree) {
      EXPECT_FALSE(done[step.subtree->index]);
      for (int i = 0; i < 2; ++i) {
        if (GeneNodeRooted* x = step.subtree->child(i)) {
          EXPECT_TRUE(done[x->index]);
        }
      }
      done[step.subtree->index] = 1;
    } else {
      const DirectedSubtrees::Branch& b = subtrees.branches[step.branch];
      EXPECT_TRUE(done[b.below->index] && done[b.above->index]);
    }
  }
  // Each rooting's sides, in child order, are the leaves of the rooted tree written out.
  for (std::size_t k = 0; k < unrooted.branches.size(); ++k) {
    auto rooted = unrooted.rootedAbove(unrooted.branches[k]);
    std::string expected;
    for (GeneNodeRooted* leaf : rooted->nodes) {
      if (leaf->isLeaf()) expected += nameOf(leaf);
    }
    const DirectedSubtrees::Branch& b = subtrees.branches[k];
    EXPECT_EQ(leavesOf(b.below, names) + leavesOf(b.above, names), expected) << k;
  }
  // Every subtree is read at least once, so each is released after its last use.
  for (const auto& node : subtrees.nodes) EXPECT_GT(subtrees.uses[node->index], 0);
}

}  // namespace
