/*
 * Checks how createLeafMapping ties each gene leaf to a species tree node. Trees are read from
 * text first, then an optional SpeciesMap is attached, and only then is the mapping made. Without
 * a map the species is the part of the label before the first underscore; with one, the whole
 * label is looked up in the map. Bad input ends the process with exit code 1, so those cases run
 * as death tests and compare the message.
 */
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>

#include "support/SettingsGuard.h"
#include "support/TreeHelpers.h"
#include "treeio/Input.h"
#include "treeset/SpeciesMap.h"
#include "treeset/TreeSet.h"

namespace {

// Passing false for noTX gives the species tree its dummy leaves. The stream and the Input end
// with this function, while the returned set goes on being used by the callers.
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
  // Tree and leaf are zero-based, with leaves in text order. MOUSE_a_b is cut at its first
  // underscore, A_ loses only the underscore, and a label without one is the species name as it
  // stands.
  const Expected expected[] = {
      {0, 0, "HUMAN"}, {0, 1, "HUMAN"}, {0, 2, "HUMAN"}, {0, 3, "MOUSE"}, {1, 0, "A"}, {1, 1, "A"},
  };
  for (const Expected& e : expected) {
    GeneNodeRooted* leaf = set->geneTrees[e.tree]->leaves[e.leaf];
    EXPECT_EQ(static_cast<NamedGeneNodeRooted*>(leaf)->speciesName, e.species);
    EXPECT_EQ(leaf->primaryMapping, findNode(*set->speciesTree, e.species));
  }
  // Only leaves are mapped by this step; inner nodes keep a null primaryMapping.
  for (GeneNodeRooted* node : set->geneTrees[0]->nodes) {
    if (!node->isLeaf()) {
      EXPECT_EQ(node->primaryMapping, nullptr);
    }
  }
}

TEST(LeafMappingTest, DummyLeavesCanBeNamedByAGeneLeaf) {
  // The species tree has three parsed nodes, so e1 to e3 are additional nodes and e4 to e6 dummy
  // leaves. The label e4_1 is cut to e4 and therefore finds a dummy leaf.
  auto set = readQuietly("(a,b);(e4_1,a);", false);
  set->createLeafMapping();
  EXPECT_TRUE(set->geneTrees[0]->leaves[0]->primaryMapping->isDummyLeaf);
}

struct MappingFailure {
  const char* text;
  const char* message;
};

TEST(LeafMappingDeathTest, Failures) {
  // The order of the checks shows in the message. A repeated species is reported before an
  // uncovered species or an empty label. After that the first bad leaf in text order decides:
  // (X_1,) fails on X, but (,X_1) on the missing label. Gene trees are counted from 1 in messages.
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

/// Maps the gene leaves of text with the map file text mapText.
void mapWith(const std::string& text, const std::string& mapText) {
  // The set keeps only a pointer to the map, so the map has to outlive its use. Declared before
  // the set, it is also destroyed after it.
  std::istringstream stream(mapText);
  const SpeciesMap map = SpeciesMap::read(stream, "genes.map");
  auto set = readQuietly(text, false);
  set->speciesMap = &map;
  set->createLeafMapping();
}

TEST(LeafMappingTest, AMapNamesTheSpeciesAndLeavesTheLabelsAlone) {
  std::istringstream stream("g1 MOUSE\nHUMAN:HUMAN_2;g3\nMOUSE_9\tHUMAN\n");
  const SpeciesMap map = SpeciesMap::read(stream, "genes.map");
  auto set = readQuietly("((HUMAN,MOUSE),A);((g1,HUMAN_2),(g3,MOUSE_9));", false);
  set->speciesMap = &map;
  set->createLeafMapping();
  // MOUSE_9 goes to HUMAN, which shows that the map decides and the label's prefix is ignored.
  const char* labels[] = {"g1", "HUMAN_2", "g3", "MOUSE_9"};
  const char* species[] = {"MOUSE", "HUMAN", "HUMAN", "HUMAN"};
  for (int k = 0; k < 4; ++k) {
    GeneNodeRooted* leaf = set->geneTrees[0]->leaves[k];
    EXPECT_EQ(nameOf(leaf), labels[k]);
    EXPECT_EQ(static_cast<NamedGeneNodeRooted*>(leaf)->speciesName, species[k]);
    EXPECT_EQ(leaf->primaryMapping, findNode(*set->speciesTree, species[k]));
  }
}

// There is no expectation here: the test passes if mapWith returns, because looking up Z would end
// the process.
TEST(LeafMappingTest, MapEntriesNoLeafCarriesAreNotLookedUp) {
  // Shared maps cover more genomes than one species tree holds.
  mapWith("(A,B);(a1,b1);", "a1 A\nb1 B\nz1 Z\n");
}

struct MapFailure {
  const char* text;
  const char* map;
  const char* message;
};

TEST(LeafMappingDeathTest, FailuresWithAMap) {
  // An attached map replaces the underscore rule altogether: with an empty map, A_1 fails although
  // A is in the species tree. The duplicate species in the last case is reported before b1, which
  // the map lacks.
  const MapFailure cases[] = {
      {"(A,B);(a1,b1);(a1,(b1,c1));", "A:a1\nB:b1\n",
       "ERROR: leaf \"c1\" of gene tree 2 is not in the map file genes.map\n"},
      {"(A,B);(A_1,B_1);", "",
       "ERROR: leaf \"A_1\" of gene tree 1 is not in the map file genes.map\n"},
      {"(A,B);(a1,b1);(a1,c1);", "a1 A\nb1 B\nc1 C\n",
       "ERROR: species \"C\" is not covered in the species tree\n"},
      {"(A,B);(a1,b1);(c1,a1);", "a1 A\nb1 B\nc1 C\n",
       "ERROR: species \"C\" is not covered in the species tree\n"},
      {"(A,B);(a1,b1);(a1,(,x));", "a1 A\nb1 B\n",
       "ERROR: gene tree 2 has a leaf without a label\n"},
      {"((A,B),A);(a1,b1);", "a1 A\n", "ERROR: \"A\" is not a unique species\n"},
  };
  for (const MapFailure& test : cases) {
    EXPECT_EXIT(mapWith(test.text, test.map), ::testing::ExitedWithCode(1), exactly(test.message))
        << test.text;
  }
}

}  // namespace
