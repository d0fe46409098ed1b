/*
 * Follows the Newick reader through its stages: the text becomes a flat list of records, the
 * records become linked nodes, and a node with more than two children is split into pairs. The
 * splitting draws from rand(), which the whole process shares, so the tests that depend on the
 * draws seed it right before the parse. Warnings are checked by capturing stderr, and syntax
 * errors by letting a child process exit.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "support/TreeHelpers.h"
#include "tree/GeneTreeRooted.h"
#include "treeio/Input.h"

namespace {

using Record = GeneTreeRooted::TempNode;

/// The records of one tree as the reader leaves them, before the build.
std::vector<Record> readRecords(const std::string& text) {
  std::istringstream stream(text);
  Input input(stream);
  GeneTreeRooted tree;
  tree.input = &input;
  char c = 0;
  // The first character is fetched before the callback is set, so a comment in front of the tree
  // ends up in no record.
  EXPECT_TRUE(input.nextAnyChar(c));
  input.commentCallback = &tree.commentCallBack;
  // The reader starts from the character already in c and leaves in c the one that follows the
  // tree. The -1 is the parent position given to the root's record.
  tree.stream2nextNode(c, -1);
  EXPECT_EQ(c, ';');
  // The tree is local, so the caller gets a copy of the records.
  return tree.tempNodes;
}

// The root's record comes first although its label and length stand at the end of the text.
// Comments after a closing parenthesis go to the node it closes, before and after the label and
// length alike.
TEST(NewickParserTest, RecordsComeInDocumentOrderWithTheirComments) {
  std::vector<Record> records = readRecords("(a[x],b[y]:1[z])[after]r[lab]:2[len];");
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[0].parentIndex, -1);
  EXPECT_EQ(records[0].name, "r");
  EXPECT_EQ(records[0].branchLength, 2);
  EXPECT_EQ(records[0].comments, (std::vector<std::string>{"[after]", "[lab]", "[len]"}));
  EXPECT_EQ(records[1].parentIndex, 0);
  EXPECT_EQ(records[1].name, "a");
  EXPECT_EQ(records[1].comments, std::vector<std::string>{"[x]"});
  EXPECT_EQ(records[2].parentIndex, 0);
  EXPECT_EQ(records[2].name, "b");
  EXPECT_EQ(records[2].branchLength, 1);
  EXPECT_EQ(records[2].comments, (std::vector<std::string>{"[y]", "[z]"}));
}

// The records are the root, a, the inner node and b. [c1] stands inside the root's parenthesis but
// goes to a, and [c2] goes to the inner node whose parenthesis follows it, not to b.
TEST(NewickParserTest, CommentsInFrontOfANodeBelongToIt) {
  std::vector<Record> records = readRecords("([c1]a,[c2](b)[c3]);");
  ASSERT_EQ(records.size(), 4u);
  EXPECT_TRUE(records[0].comments.empty());
  EXPECT_EQ(records[1].comments, std::vector<std::string>{"[c1]"});
  EXPECT_EQ(records[2].comments, (std::vector<std::string>{"[c2]", "[c3]"}));
  EXPECT_EQ(records[3].parentIndex, 2);
  EXPECT_TRUE(records[3].comments.empty());
}

// The nodes stand in the order their text begins: root, (a,b), a, b, c. The leaves list keeps that
// order, and the records are gone after the build.
TEST(NewickParserTest, NodesAreBuiltInRecordOrderWithTextOrderChildren) {
  auto tree = parseGeneTree("((a,b),c);");
  ASSERT_EQ(tree->nodes.size(), 5u);
  std::vector<GeneNodeRooted*>& n = tree->nodes;
  EXPECT_EQ(tree->root, n[0]);
  EXPECT_EQ(n[0]->parent(), nullptr);
  EXPECT_EQ(n[0]->child(0), n[1]);
  EXPECT_EQ(n[0]->child(1), n[4]);
  EXPECT_EQ(n[1]->child(0), n[2]);
  EXPECT_EQ(n[1]->child(1), n[3]);
  EXPECT_EQ(n[2]->parent(), n[1]);
  EXPECT_EQ(nameOf(n[2]), "a");
  EXPECT_EQ(nameOf(n[4]), "c");
  EXPECT_EQ(tree->leaves, (std::vector<GeneNodeRooted*>{n[2], n[3], n[4]}));
  EXPECT_TRUE(tree->tempNodes.empty());
}

// The three vectors run in parallel and need one entry per node, in nodes order.
struct ShapeCase {
  const char* text;
  std::vector<std::string> names;  ///< per node in nodes order; "" for an unnamed node
  std::vector<int> parents;        ///< per node, the position of its parent; -1 for the root
  std::vector<double> lengths;
};

// Without a colon, text after a parenthesis is a label even if it looks like a number, so "-1e-5"
// names the root and its length stays 0. An empty place between parentheses or commas still makes
// an unnamed leaf: "();" has two nodes.
TEST(NewickParserTest, LabelsLengthsAndShapes) {
  const ShapeCase cases[] = {
      {"(a,b)c:1.5;", {"c", "a", "b"}, {-1, 0, 0}, {1.5, 0, 0}},
      {"(a,b)'c d';", {"c d", "a", "b"}, {-1, 0, 0}, {0, 0, 0}},
      {"(a b,c);", {"", "ab", "c"}, {-1, 0, 0}, {0, 0, 0}},
      {"(a,);", {"", "a", ""}, {-1, 0, 0}, {0, 0, 0}},
      {"();", {"", ""}, {-1, 0}, {0, 0}},
      {"((a));", {"", "", "a"}, {-1, 0, 1}, {0, 0, 0}},
      {"( a : 2 , b:-.5 ) : '3' ;", {"", "a", "b"}, {-1, 0, 0}, {3, 2, -0.5}},
      {"[lead]\n(a,\n\"q r\"[c]);", {"", "a", "q r"}, {-1, 0, 0}, {0, 0, 0}},
      {"((A_1:1e-06,B_1:0.2),C_1:0.3);",
       {"", "", "A_1", "B_1", "C_1"},
       {-1, 0, 1, 1, 0},
       {0, 0, 1e-06, 0.2, 0.3}},
      {"(a:2.5E+3,b:-1.2e-3)r:1E2;", {"r", "a", "b"}, {-1, 0, 0}, {100, 2500, -1.2e-3}},
      {"((A_x.1,-b)95:1e-2,.c)0.95;",
       {"0.95", "95", "A_x.1", "-b", ".c"},
       {-1, 0, 1, 1, 0},
       {0, 0.01, 0, 0, 0}},
      {"(sp|P1|X_HUMAN,e-5)-1e-5;", {"-1e-5", "sp|P1|X_HUMAN", "e-5"}, {-1, 0, 0}, {0, 0, 0}},
  };
  for (const ShapeCase& test : cases) {
    auto tree = parseGeneTree(test.text);
    ASSERT_TRUE(tree) << test.text;
    // The sizes must agree before the loop, which uses one position for the nodes and the expected
    // vectors.
    ASSERT_EQ(tree->nodes.size(), test.names.size()) << test.text;
    for (std::size_t k = 0; k < tree->nodes.size(); ++k) {
      GeneNodeRooted* node = tree->nodes[k];
      EXPECT_EQ(nameOf(node), test.names[k]) << test.text << " node " << k;
      GeneNodeRooted* parent = test.parents[k] < 0 ? nullptr : tree->nodes[test.parents[k]];
      EXPECT_EQ(node->parent(), parent) << test.text << " node " << k;
      EXPECT_EQ(node->branchLength, test.lengths[k]) << test.text << " node " << k;
    }
  }
}

// nameOf gives an empty string for an unnamed node, so geneLabel is asked here to show that there
// is no label at all. The empty second child still counts as a leaf.
TEST(NewickParserTest, UnlabelledNodesAreUnnamed) {
  auto tree = parseGeneTree("(a,);");
  EXPECT_EQ(geneLabel(tree->nodes[0]), nullptr);
  EXPECT_EQ(geneLabel(tree->nodes[2]), nullptr);
  ASSERT_NE(geneLabel(tree->nodes[1]), nullptr);
  EXPECT_EQ(tree->leaves.size(), 2u);
}

// A comment that never closes runs to the end of the text, so it leaves nothing to read, just as
// blank text does.
TEST(NewickParserTest, NothingButBlanksAndCommentsIsNoTree) {
  for (const char* text : {"", " \n\t", "[x] [&R]\n", "[never closed"}) {
    EXPECT_EQ(parseGeneTree(text), nullptr) << text;
  }
}

// The three trees share one Input, and each read goes on after the semicolon of the last. The
// third finds no more text and returns false.
TEST(NewickParserTest, ReadingStopsAtTheSemicolon) {
  std::istringstream stream("(a,b); (c,d);");
  Input input(stream);
  GeneTreeRooted first;
  GeneTreeRooted second;
  GeneTreeRooted third;
  ASSERT_TRUE(first.stream2tree(input));
  ASSERT_TRUE(second.stream2tree(input));
  EXPECT_FALSE(third.stream2tree(input));
  EXPECT_EQ(nameOf(second.leaves[0]), "c");
  // The callback is a member of the tree being read. Left set, it would point into a tree that may
  // be gone by the next read.
  EXPECT_EQ(input.commentCallback, nullptr);
}

struct SyntaxErrorCase {
  const char* text;
  const char* message;
};

// The missing ')' message names the offending character itself, while the others name the place
// after the last one read. In "(a;b);" the semicolon is column 3 and is reported as 3; in
// "(a,b),c;" the second comma is column 6 and is reported as 7.
TEST(NewickParserDeathTest, SyntaxErrorsNameTheirPosition) {
  const SyntaxErrorCase cases[] = {
      {"a;", "ERROR: problem in the tree expression line 1 column 2\n"},
      {"\n  x", "ERROR: problem in the tree expression line 2 column 4\n"},
      {"(a,b)", "ERROR: unexpected end in the tree expression line 1 column 6\n"},
      {"(", "ERROR: unexpected end in the tree expression line 1 column 2\n"},
      {"((a,b)c", "ERROR: unexpected end in the tree expression line 1 column 8\n"},
      {"(a,b):", "ERROR: unexpected end in the tree expression line 1 column 7\n"},
      {"(a;b);", "ERROR: missing ')' in input tree expression line 1 column 3\n"},
      {"(a:1f-3,b);", "ERROR: missing ')' in input tree expression line 1 column 5\n"},
      {"(a:1e-3e,b);", "ERROR: missing ')' in input tree expression line 1 column 8\n"},
      {"(a-b;c);", "ERROR: missing ')' in input tree expression line 1 column 5\n"},
      {"(a'b',c);", "ERROR: missing ')' in input tree expression line 1 column 3\n"},
      {"(a:1.2.3,b);", "ERROR: cannot read numeric value at line 1 column 10\n"},
      {"(a,b),c;", "ERROR: missing ';' in tree expression line 1 column 7\n"},
      {"(a,b)'c'd;", "ERROR: missing ';' in tree expression line 1 column 10\n"},
      {"(a:x,b);", "ERROR: cannot read numeric value at line 1 column 5\n"},
  };
  for (const SyntaxErrorCase& test : cases) {
    EXPECT_EXIT(parseGeneTree(test.text), ::testing::ExitedWithCode(1), exactly(test.message))
        << test.text;
  }
}

/// Exposes the linking step, whose guard the builders cannot reach.
struct LinkingProbe : GeneTreeRooted {
  using GeneTreeRooted::linkToParent;
};

// Records 1 to 3 all name record 0 as their parent. The first two links fill both child places, so
// the third has nowhere to go and ends the process with status 1.
TEST(NewickParserDeathTest, LinkingAThirdChildEndsTheProgram) {
  EXPECT_EXIT(
      {
        LinkingProbe tree;
        tree.tempNodes.resize(4);
        for (int k = 1; k < 4; ++k) tree.tempNodes[k].parentIndex = 0;
        GeneNodeRooted parent;
        GeneNodeRooted first;
        GeneNodeRooted second;
        GeneNodeRooted third;
        tree.linkToParent(1, &first, &parent);
        tree.linkToParent(2, &second, &parent);
        tree.linkToParent(3, &third, &parent);
      },
      ::testing::ExitedWithCode(1),
      exactly("ERROR: buildTree: cannot connect more than 2 children to one parent\n"));
}

TEST(NewickParserTest, EveryChildAfterTheSecondIsWarnedAboutEvenWhenQuiet) {
  srand(1);
  testing::internal::CaptureStderr();
  auto tree = parseGeneTree("(a,b,\nc,d);");
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "WARNING: multifurcation detected at line 1 column 5\n"
            "WARNING: multifurcation detected at line 2 column 2\n");
  EXPECT_EQ(tree->nodes.size(), 7u);
  EXPECT_EQ(nameOf(tree->nodes[5]), "");
  EXPECT_EQ(nameOf(tree->nodes[6]), "");
}

/// The parent record of every record after resolving one root with count leaf children, by the
/// plain list algorithm: two draws per new node, each removing one child from the list.
std::vector<int> expectedParents(int count) {
  // Position 0 is the root and 1 to count are the leaves, which hang from the root until a draw
  // moves them.
  std::vector<int> parents(count + 1, 0);
  parents[0] = -1;
  std::vector<int> list;
  for (int k = 1; k <= count; ++k) list.push_back(k);
  // Each round takes two children out and puts one new node in, so the list shrinks by one. Four
  // leaves need two rounds and four draws, and end with seven nodes.
  while (list.size() > 2) {
    int m = static_cast<int>(parents.size());
    parents.push_back(0);
    for (int draw = 0; draw < 2; ++draw) {
      int size = static_cast<int>(list.size());
      // The quotient stays below 1 while rand() is under 2147483648, so position never reaches
      // size. With size 3, a draw of 1073741824 gives 0.5 * 3 = 1.5 and so position 1.
      int position = static_cast<int>(static_cast<double>(rand()) / 2147483648.0 * size);
      parents[list[position]] = m;
      // Erasing keeps the order of the rest, and the second draw picks from the shortened list.
      // Removing by swapping with the last entry would change which child a draw means.
      list.erase(list.begin() + position);
    }
    // The new node joins at the end and can be drawn in a later round, which is how nested pairs
    // arise.
    list.push_back(m);
  }
  return parents;
}

TEST(NewickParserTest, ResolutionFollowsTheDrawsOfTheProcessGenerator) {
  for (int count : {3, 4, 7, 64, 300}) {
    for (unsigned seed : {1u, 2u, 12345u}) {
      std::string text = "(";
      for (int k = 1; k <= count; ++k) text += (k > 1 ? ",l" : "l") + std::to_string(k);
      text += ");";
      srand(seed);
      std::vector<int> parents = expectedParents(count);
      // Working out the expected parents has used up draws, so the generator is seeded again to
      // give the parse the same sequence from its start.
      srand(seed);
      testing::internal::CaptureStderr();
      auto tree = parseGeneTree(text);
      // The text is thrown away; fetching it ends the capture and keeps the many warnings out of
      // the test log.
      testing::internal::GetCapturedStderr();
      ASSERT_EQ(tree->nodes.size(), parents.size());
      for (std::size_t k = 0; k < parents.size(); ++k) {
        GeneNodeRooted* node = tree->nodes[k];
        GeneNodeRooted* parent = parents[k] < 0 ? nullptr : tree->nodes[parents[k]];
        ASSERT_EQ(node->parent(), parent) << count << " children, seed " << seed << ", node " << k;
      }
      EXPECT_EQ(tree->leaves.size(), static_cast<std::size_t>(count));
    }
  }
}

// Nodes added by the splitting come after all the read ones in the nodes list, so one that is
// paired with a read node has to be its second sibling.
TEST(NewickParserTest, ResolvedNodesKeepRecordOrderAmongTheirChildren) {
  srand(7);
  testing::internal::CaptureStderr();
  auto tree = parseGeneTree("((a,b,c),(d,e,f,g));");
  testing::internal::GetCapturedStderr();
  // parseGeneTree leaves each index at 0, and the comparison below would then fail for every pair.
  numberNodes(*tree);
  for (GeneNodeRooted* node : tree->nodes) {
    if (node->child(0) && node->child(1)) {
      EXPECT_LT(node->child(0)->index, node->child(1)->index);
    }
  }
}

TEST(NewickParserTest, HugeLabelIsReadInLinearTime) {
  const std::string label(10 * 1000 * 1000, 'q');
  auto tree = parseGeneTree("(" + std::string(10 * 1000 * 1000, ' ') + label + ",b);");
  EXPECT_EQ(nameOf(tree->nodes[1]), label);
}

/// Reads a gene tree whose root may trifurcate, capturing the warnings.
std::unique_ptr<GeneTreeRooted> parseBasal(const std::string& text, std::string& warnings) {
  std::istringstream stream(text);
  Input input(stream);
  auto tree = std::make_unique<GeneTreeRooted>();
  // The option has to be set before the read, since the same call also resolves the extra
  // children.
  tree->basalTrifurcation = true;
  testing::internal::CaptureStderr();
  EXPECT_TRUE(tree->stream2tree(input));
  warnings = testing::internal::GetCapturedStderr();
  // The Input is local and the tree outlives it, so the pointer is cleared before the tree is
  // returned.
  tree->input = nullptr;
  return tree;
}

/// The value rand() gives after seed and skipped draws.
int randAfter(unsigned seed, int skipped) {
  // This reseeds the generator of the whole process, so a caller must seed it again before the
  // parse it wants to measure.
  srand(seed);
  for (int k = 0; k < skipped; ++k) rand();
  return rand();
}

TEST(NewickParserTest, ABasalTrifurcationIsPairedWithoutWarningOrDraw) {
  const int afterTwo = randAfter(5, 2);
  srand(5);
  std::string warnings;
  auto tree = parseBasal("(a,(b,c,d),e);", warnings);
  // Only the inner multifurcation is warned about and resolved, with its two draws.
  EXPECT_EQ(warnings, "WARNING: multifurcation detected at line 1 column 8\n");
  // afterTwo is the third value after the seed, so meeting it here means that the parse drew
  // twice, no more and no less.
  EXPECT_EQ(rand(), afterTwo);
  GeneNodeRooted* root = tree->root;
  EXPECT_EQ(nameOf(root->child(0)), "a");
  EXPECT_EQ(nameOf(root->child(1)->child(1)), "e");
  // The read nodes are the root, a, the inner node, b, c, d, e, so nodes[2] is the inner one. The
  // root keeps a as its first child, and its second pairs the inner node with e.
  EXPECT_EQ(root->child(1)->child(0), tree->nodes[2]);
}

// Only the fourth child is warned about. One drawn pair, costing two draws, brings the root down
// to three children, and the last pairing costs none. That adds two nodes to the five read.
TEST(NewickParserTest, ABasalNodeOfMoreThanThreeIsResolvedDownToThree) {
  const int afterTwo = randAfter(9, 2);
  srand(9);
  std::string warnings;
  auto tree = parseBasal("(a,b,c,d);", warnings);
  EXPECT_EQ(warnings, "WARNING: multifurcation detected at line 1 column 7\n");
  EXPECT_EQ(rand(), afterTwo);
  EXPECT_EQ(tree->nodes.size(), 7u);
  EXPECT_EQ(tree->leaves.size(), 4u);
}

// The same seed and the same check as for the basal case, but here the root itself costs a warning
// and two draws.
TEST(NewickParserTest, WithoutTheOptionABasalTrifurcationIsAMultifurcation) {
  const int afterTwo = randAfter(5, 2);
  srand(5);
  testing::internal::CaptureStderr();
  auto tree = parseGeneTree("(a,b,c);");
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "WARNING: multifurcation detected at line 1 column 5\n");
  EXPECT_EQ(rand(), afterTwo);
}

}  // namespace
