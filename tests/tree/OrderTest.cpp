/*
 * Checks the numbers that establishOrderDFS gives a species tree, and the count that NodeID keeps
 * per name. One counter runs through an in-order walk; each node stores its own number and the
 * lowest and highest in its subtree, which lets contains decide ancestry once the numbering is
 * done.
 */
#include <gtest/gtest.h>

#include <string>

#include "support/TreeHelpers.h"
#include "tree/SpeciesTree.h"

namespace {

struct OrderCase {
  const char* text;
  bool withAdditional;
};

/// The ancestor test by walking parents, to check the interval test against.
bool isInSubtree(SpeciesNode* x, SpeciesNode* y) {
  // The walk starts at y itself, so a node counts as part of its own subtree, and contains has to
  // agree.
  for (; y; y = y->parent()) {
    if (y == x) return true;
  }
  return false;
}

TEST(OrderTest, InOrderIntervalsDecideAncestry) {
  const OrderCase cases[] = {
      {"((a,b),c);", false},
      {"((a,b),c);", true},
      {"(((a,b),(c,d)),(e,(f,g)));", true},
  };
  for (const OrderCase& test : cases) {
    auto tree = parseSpeciesTree(test.text, test.withAdditional);
    int counter = 0;
    tree->establishOrderDFS(tree->root, counter);
    // The counter stops on the last number given out: five nodes take 0 to 4 and leave it at 4.
    EXPECT_EQ(counter, static_cast<int>(tree->nodes.size()) - 1) << test.text;
    std::vector<bool> used(tree->nodes.size(), false);
    for (SpeciesNode* x : tree->nodes) {
      EXPECT_LE(x->minOrder, x->inOrder);
      EXPECT_LE(x->inOrder, x->maxOrder);
      // Asserted, not just expected, because inOrder is a subscript in the next lines. Distinct
      // numbers below the node count can only be 0 to size - 1, each used once.
      ASSERT_LT(static_cast<std::size_t>(x->inOrder), used.size());
      EXPECT_FALSE(used[x->inOrder]) << test.text << ": " << nameOf(x);
      used[x->inOrder] = true;
      for (SpeciesNode* y : tree->nodes) {
        EXPECT_EQ(x->contains(y), isInSubtree(x, y)) << nameOf(x) << " over " << nameOf(y);
      }
    }
  }
}

// The walk meets a, n2, b, n1, c and numbers them 0 to 4. The interval of n2 is 0 to 2, which
// takes in a and b but not c at 4.
TEST(OrderTest, NumbersOfASmallTree) {
  auto tree = parseSpeciesTree("((a,b),c);", false);
  int counter = 0;
  tree->establishOrderDFS(tree->root, counter);
  struct Expected {
    const char* name;
    int minOrder, inOrder, maxOrder;
  };
  const Expected expected[] = {
      {"a", 0, 0, 0}, {"n2", 0, 1, 2}, {"b", 2, 2, 2}, {"n1", 0, 3, 4}, {"c", 4, 4, 4},
  };
  for (const Expected& e : expected) {
    SpeciesNode* node = findNode(*tree, e.name);
    EXPECT_EQ(node->minOrder, e.minOrder) << e.name;
    EXPECT_EQ(node->inOrder, e.inOrder) << e.name;
    EXPECT_EQ(node->maxOrder, e.maxOrder) << e.name;
  }
}

TEST(OrderTest, SingleLeaf) {
  NamedSpeciesNode leaf("a");
  int counter = 0;
  SpeciesTree tree;
  tree.establishOrderDFS(&leaf, counter);
  EXPECT_EQ(leaf.minOrder, 0);
  EXPECT_EQ(leaf.inOrder, 0);
  EXPECT_EQ(leaf.maxOrder, 0);
}

// With no child 0 to number first, the node takes the counter's starting value 5 itself and its
// child gets 6.
TEST(OrderTest, OnlyChildOneFollowsTheNode) {
  NamedSpeciesNode top("top"), right("right");
  top.child(1) = &right;
  right.parent() = &top;
  int counter = 5;
  SpeciesTree tree;
  tree.establishOrderDFS(&top, counter);
  EXPECT_EQ(top.minOrder, 5);
  EXPECT_EQ(top.inOrder, 5);
  EXPECT_EQ(top.maxOrder, 6);
  EXPECT_EQ(right.inOrder, 6);
}

// The count for a name follows the nodes alive with it: two from the tree, three while extra is in
// scope, and no entry at all once the tree is gone.
TEST(NodeIdTest, EqualNamesShareOneEntryThatLivesWhileNamed) {
  auto tree = parseGeneTree("(dup,(dup,other));");
  ASSERT_EQ(NodeID::namelist.count("dup"), 1u);
  EXPECT_EQ(NodeID::namelist.at("dup"), 2);
  auto* first = dynamic_cast<NamedGeneNodeRooted*>(findNode(*tree, "dup"));
  {
    NamedGeneNodeRooted extra("dup");
    EXPECT_EQ(extra.nameEntry, first->nameEntry);
    EXPECT_EQ(NodeID::namelist.at("dup"), 3);
  }
  EXPECT_EQ(NodeID::namelist.at("dup"), 2);
  tree.reset();
  EXPECT_EQ(NodeID::namelist.count("dup"), 0u);
  EXPECT_EQ(NodeID::namelist.count("other"), 0u);
}

}  // namespace
