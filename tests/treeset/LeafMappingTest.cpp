#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>

#include "support/SettingsGuard.h"
#include "support/TreeHelpers.h"
#include "treeio/Input.h"
#include "treeset/TreeSet.h"

namespace {

std::unique_ptr<TreeSet> readQuietly(const std::string& text, bool noTX) {
  SettingsGuard settings;  // quiet, so no progress lines
  std::istringstream stream(text);
  Input input(stream);
  auto set = std::make_unique<TreeSet>();
  set->readTrees(input, noTX);
  return set;
}

TEST(LeafMappingTest, SpeciesIsTheLabelUpToTheFirstUnderscore) {
  auto set = readQuietly("((HUMAN,MOUSE),A);((HUMAN_1,HUMAN_2),(HUMAN,MOUSE_a_b));(A_,A);", false);
  set->createLeafMapping();
  struct Expected {
    int tree;
    int leaf;
    const char* species;
  };
  const Expected expected[] = {
      {0, 0, "HUMAN"}, {0, 1, "HUMAN"}, {0, 2, "HUMAN"}, {0, 3, "MOUSE"}, {1, 0, "A"}, {1, 1, "A"},
  };
  for (const Expected& e : expected) {
    GeneNodeRooted* leaf = set->geneTrees[e.tree]->leaves[e.leaf];
    EXPECT_EQ(static_cast<NamedGeneNodeRooted*>(leaf)->speciesName, e.species);
    EXPECT_EQ(leaf->primaryMapping, findNode(*set->speciesTree, e.species));
  }
  for (GeneNodeRooted* node : set->geneTrees[0]->nodes) {
    if (!node->isLeaf()) {
      EXPECT_EQ(node->primaryMapping, nullptr);
    }
  }
}

TEST(LeafMappingTest, DummyLeavesCanBeNamedByAGeneLeaf) {
  auto set = readQuietly("(a,b);(e4_1,a);", false);
  set->createLeafMapping();
  EXPECT_TRUE(set->geneTrees[0]->leaves[0]->primaryMapping->isDummyLeaf);
}

struct MappingFailure {
  const char* text;
  const char* message;
};

TEST(LeafMappingDeathTest, Failures) {
  const MappingFailure cases[] = {
      {"(HUMAN,A);(MOUSE_x,A);", "ERROR: species \"MOUSE\" is not covered in the species tree\n"},
      {"(HUMAN,A);(_x,A);", "ERROR: species \"\" is not covered in the species tree\n"},
      {"(HUMAN,A);(human_1,A);", "ERROR: species \"human\" is not covered in the species tree\n"},
      {"((A,B),A);(C,D);", "ERROR: \"A\" is not a unique species\n"},
      {"((A,B),A);(,D);", "ERROR: \"A\" is not a unique species\n"},
      {"(A,B);(A,B);(A,(X_1,));(,B);", "ERROR: species \"X\" is not covered in the species tree\n"},
      {"(A,B);(A,B);(A,(,X_1));", "ERROR: gene tree 2 has a leaf without a label\n"},
      {"(A,B);(A,B);(A,(B,'A B'));", "ERROR: species \"A B\" is not covered in the species tree\n"},
  };
  for (const MappingFailure& test : cases) {
    EXPECT_EXIT(readQuietly(test.text, false)->createLeafMapping(), ::testing::ExitedWithCode(1),
                exactly(test.message))
        << test.text;
  }
}

}  // namespace
