/*
 * Checks how a species tree's nodes are ordered, linked and named. When parseSpeciesTree is called
 * with true, the n parsed nodes are followed by n additional nodes and then n dummy leaves, and
 * the tests use that layout to reach the nodes that belong together. Nodes without a label take
 * their name from one of two running counters, one giving n1, n2 and so on, the other e1, e2. The
 * last test leaves the parser out and calls createNode directly to watch those counters.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "support/TreeHelpers.h"
#include "tree/SpeciesTree.h"

namespace {

std::vector<std::string> names(const std::vector<SpeciesNode*>& nodes) {
  std::vector<std::string> result;
  for (SpeciesNode* node : nodes) result.push_back(nameOf(node));
  return result;
}

using Names = std::vector<std::string>;

TEST(SpeciesTreeBuilderTest, AdditionalNodesAndDummyLeavesFollowTheParsedNodes) {
  auto tree = parseSpeciesTree("((a,b),c);", true);
  EXPECT_EQ(names(tree->nodes), (Names{"n1", "n2", "a", "b", "c", "e1", "e2", "e3", "e4", "e5",
                                       "e6", "e7", "e8", "e9", "e10"}));
  EXPECT_EQ(names(tree->leaves), (Names{"a", "b", "c", "e6", "e7", "e8", "e9", "e10"}));
  EXPECT_EQ(nameOf(tree->root), "e1");
  EXPECT_EQ(tree->root->parent(), nullptr);
  // The number of parsed nodes, and so the distance between the three blocks: for j = 2, the
  // indices 2, 7 and 12 give a, e3 and e8. The additional node sits between the parsed node and
  // its former parent, with the dummy leaf as its second child.
  const std::size_t n = 5;
  for (std::size_t j = 0; j < n; ++j) {
    SpeciesNode* v = tree->nodes[j];
    SpeciesNode* a = tree->nodes[n + j];
    SpeciesNode* d = tree->nodes[2 * n + j];
    EXPECT_FALSE(v->isAdditional || v->isDummyLeaf);
    EXPECT_TRUE(a->isAdditional && !a->isDummyLeaf);
    EXPECT_TRUE(d->isDummyLeaf && !d->isAdditional);
    EXPECT_EQ(a->child(0), v);
    EXPECT_EQ(a->child(1), d);
    EXPECT_EQ(v->parent(), a);
    EXPECT_EQ(d->parent(), a);
    EXPECT_TRUE(d->isLeaf());
    EXPECT_EQ(a->branchLength, 0);
  }
  // The parsed edges pass through the additional nodes, in text order.
  SpeciesNode* inner = findNode(*tree, "n2");
  EXPECT_EQ(findNode(*tree, "n1")->child(0), findNode(*tree, "e2"));
  EXPECT_EQ(findNode(*tree, "n1")->child(1), findNode(*tree, "e5"));
  EXPECT_EQ(findNode(*tree, "e2")->parent(), findNode(*tree, "n1"));
  EXPECT_EQ(inner->child(0), findNode(*tree, "e3"));
  EXPECT_EQ(inner->child(1), findNode(*tree, "e4"));
}

TEST(SpeciesTreeBuilderTest, BranchLengthsStayWithTheParsedNodes) {
  auto tree = parseSpeciesTree("(a:1,b:2):3;", true);
  EXPECT_EQ(findNode(*tree, "n1")->branchLength, 3);
  EXPECT_EQ(findNode(*tree, "a")->branchLength, 1);
  EXPECT_EQ(findNode(*tree, "e1")->branchLength, 0);
}

struct NamingCase {
  const char* text;
  bool withAdditional;
  Names nodes;
  Names leaves;
};

TEST(SpeciesTreeBuilderTest, GeneratedNames) {
  // Numbers go to unlabelled nodes in text order, so x in the second case uses none up, while the
  // empty leaf in "(,b);" takes n2. A node with three children needs one more node, which comes
  // after the parsed ones. A label n1 does not make the generator skip that number, so the name
  // can occur twice.
  const NamingCase cases[] = {
      {"((a,b),c);", false, {"n1", "n2", "a", "b", "c"}, {"a", "b", "c"}},
      {"((a,b)x,c);", false, {"n1", "x", "a", "b", "c"}, {"a", "b", "c"}},
      {"(a,b,c);", false, {"n1", "a", "b", "c", "n2"}, {"a", "b", "c"}},
      {"(,b);", false, {"n1", "n2", "b"}, {"n2", "b"}},
      {"(a,b)r;",
       true,
       {"r", "a", "b", "e1", "e2", "e3", "e4", "e5", "e6"},
       {"a", "b", "e4", "e5", "e6"}},
      {"((a,b)[&CONSTRAINT],c);", false, {"n1", "n2", "a", "b", "c"}, {"a", "b", "c"}},
      {"(n1,(b,c));", false, {"n1", "n1", "n2", "b", "c"}, {"n1", "b", "c"}},
  };
  for (const NamingCase& test : cases) {
    // Restarts rand for each case, so that a result depending on it would not change with the
    // cases run before.
    srand(1);
    testing::internal::CaptureStderr();
    auto tree = parseSpeciesTree(test.text, test.withAdditional);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(names(tree->nodes), test.nodes) << test.text;
    EXPECT_EQ(names(tree->leaves), test.leaves) << test.text;
  }
}

TEST(SpeciesTreeBuilderTest, LabelLikeAGeneratedNameSharesItsEntry) {
  auto tree = parseSpeciesTree("(n1,b);", false);
  auto* root = static_cast<NamedSpeciesNode*>(tree->root);
  auto* leaf = static_cast<NamedSpeciesNode*>(tree->nodes[1]);
  EXPECT_EQ(root->nameEntry, leaf->nameEntry);
  // The entry's second value counts the nodes sharing the name: the generated root and the
  // labelled leaf make 2.
  EXPECT_EQ(root->nameEntry->second, 2);
}

TEST(SpeciesTreeBuilderTest, CountersAreNeverReset) {
  SpeciesTree tree;
  SpeciesTree::TempNode first, labelled, lateral, second;
  labelled.name = "x";
  // The second argument selects the counter, 0 for n names and 1 for e names. The labelled record
  // advances neither, which is why the next number is 3 after n1 and n2.
  tree.createNode(first, 0);
  tree.createNode(labelled, 0);
  tree.createNode(lateral, 1);
  tree.createNode(second, 0);
  EXPECT_EQ(nameOf(first.node), "n1");
  EXPECT_EQ(nameOf(labelled.node), "x");
  EXPECT_EQ(nameOf(lateral.node), "e1");
  EXPECT_EQ(nameOf(second.node), "n2");
  EXPECT_EQ(tree.nextInternalNumber, 3u);
  EXPECT_EQ(tree.nextAdditionalNumber, 2u);
  // The nodes made here are reached through the records, and the test has to delete them itself.
  for (SpeciesTree::TempNode* record : {&first, &labelled, &lateral, &second}) delete record->node;
}

}  // namespace
