/*
 * Checks the reference best-in and best-out searches on cost rows filled by hand, so that minima,
 * counts and choices can be worked out on paper. A test loads small trees, opens the tables of
 * gene tree 0, takes a blank row for one gene leaf, writes a few costs and counts into it and then
 * queries the searches. Loading must come first, because species names are resolved against the
 * loaded tree. The count searches leave their minimum in bestInMin or bestOutMin, read right after
 * the query. The track searches draw from engine.generator, so their seeded tests set the seed
 * before a draw.
 */
#include <gtest/gtest.h>

#include <boost/random/uniform_int_distribution.hpp>
#include <ostream>
#include <set>
#include <string>

#include "engine/TransferDistance.h"
#include "support/EngineFixture.h"

namespace {

/// (s, chain): s hangs from the root, y_j (j = 2 .. 30) sits at distance j + 1 from s.
std::string chainSpecies() {
  std::string t = "(z,y30)";
  // Works outwards from the deepest cherry: a pass wraps the chain so far and puts y_j beside it,
  // which leaves y_j at depth j. With s at depth 1, y9 is 1 + 9 = 10 away.
  for (int j = 29; j >= 2; --j) t = "(" + t + ",y" + std::to_string(j) + ")";
  return "(s," + t + ");";
}

class ReferenceSearchesTest : public EngineTest {
 protected:
  /// Loads ((A,B),C) with one gene tree and gives its leaf A_1 a blank cost row.
  CostRow& threeLeaves(bool noTX) {
    load("((A,B),C);(A_1,C_1);", noTX);
    openTables(0);
    x = gene(0, "A_1");
    return blankRow(x);
  }
  // Writes the placed cost and the count but leaves the lateral cost as it was. Cells are
  // addressed by the species' index, not by its position in the node list.
  void set(CostRow& row, const std::string& name, int cost, int count) {
    row.placed[species(name)->index] = cost;
    row.count[species(name)->index] = count;
  }

  GeneNodeRooted* x = nullptr;
};

TEST_F(ReferenceSearchesTest, BestInChargesOneLossPerLevelAndSumsTies) {
  CostRow& row = threeLeaves(true);
  set(row, "n1", 3, 7);
  set(row, "n2", 1, 3);
  set(row, "A", 0, 2);
  EXPECT_EQ(reference->bestInCost(x, species("n1")), 2);
  EXPECT_EQ(reference->getBestInCount(x, species("n1")), 5);  // n2 (1 + 1) and A (0 + 2)
  EXPECT_EQ(reference->bestInMin, 2);

  // The row stays as it is and only the loss cost changes: n1 gives 3 + 0, n2 gives 1 + 2 and A
  // gives 0 + 4, so A drops out of the tie and n1 joins it.
  LCOST = 2;
  EXPECT_EQ(reference->bestInCost(x, species("n1")), 3);
  EXPECT_EQ(reference->getBestInCount(x, species("n1")), 10);  // n1 (3) and n2 (1 + 2)
}

TEST_F(ReferenceSearchesTest, BestInOverALeafIsItsOwnCost) {
  CostRow& row = threeLeaves(true);
  set(row, "A", 4, 2);
  // A high loss cost shows that a leaf queried for itself pays no loss: the answer is 4, not 9. B
  // was left blank, so it stays at INF with no count.
  LCOST = 5;
  EXPECT_EQ(reference->bestInCost(x, species("A")), 4);
  EXPECT_EQ(reference->getBestInCount(x, species("A")), 2);
  EXPECT_EQ(reference->bestInCost(x, species("B")), INF);
  EXPECT_EQ(reference->getBestInCount(x, species("B")), 0);
}

TEST_F(ReferenceSearchesTest, BestInReadsTheCheaperOfPlacedAndLateral) {
  CostRow& row = threeLeaves(true);
  set(row, "n2", 1, 3);
  set(row, "A", 0, 2);
  // B is reachable through its lateral cost alone. Seen from n2, n2 costs 1, A 0 + 1 and B 0 + 1,
  // so all three tie and their counts add up to 3 + 2 + 4 = 9.
  row.lateral[species("B")->index] = 0;
  row.count[species("B")->index] = 4;
  EXPECT_EQ(reference->getBestInCount(x, species("n2")), 9);
  EXPECT_EQ(reference->bestInMin, 1);
}

TEST_F(ReferenceSearchesTest, BestInThroughAdditionalNodesPaysOnlyParsedLevels) {
  CostRow& row = threeLeaves(false);
  set(row, "A", 0, 1);
  // e1 (root) and n1 share depth 1; A lies two parsed branches below, behind e2 and e3.
  EXPECT_EQ(reference->bestInCost(x, species("e1")), 2);
  EXPECT_EQ(reference->bestInCost(x, species("n1")), 2);
  // e3 shares its depth with A, so going from one to the other costs no loss.
  EXPECT_EQ(reference->bestInCost(x, species("e3")), 0);
}

// The cells that must be skipped hold cost 0, so wrongly offering one of them would pull the
// minimum below 5. For n2 both A and B are skipped as well, which leaves C alone.
TEST_F(ReferenceSearchesTest, BestOutOffersOnlyUnrelatedNodesAfterPositionZero) {
  CostRow& row = threeLeaves(true);
  set(row, "n1", 0, 9);  // position 0 and an ancestor of everything
  set(row, "n2", 0, 9);  // ancestor of A
  set(row, "A", 0, 9);   // s itself
  set(row, "B", 5, 1);
  set(row, "C", 5, 2);
  EXPECT_EQ(reference->getBestOut(x, species("A")), 5);
  EXPECT_EQ(reference->getBestOutCount(x, species("A")), 3);
  EXPECT_EQ(reference->bestOutMin, 5);
  EXPECT_EQ(reference->getBestOutCount(x, species("n2")), 2);  // A and B lie below n2
}

TEST_F(ReferenceSearchesTest, BestOutNeverOffersTheNodeAtPositionZero) {
  CostRow& row = threeLeaves(false);
  // The root's dummy leaf e6 is unrelated to the parsed root n1, which sits at position 0.
  set(row, "n1", 0, 1);
  EXPECT_EQ(reference->getBestOut(x, species("e6")), INF);
  EXPECT_EQ(reference->getBestOutCount(x, species("e6")), 0);
  set(row, "A", 7, 1);
  // A finite cost on a node that may be offered shows that the INF above came from the exclusion
  // of n1, not from e6 having no candidates.
  EXPECT_EQ(reference->getBestOut(x, species("e6")), 7);
}

struct DistanceCase {
  const char* name;
  int type;
  const char* recipient;
  int distance;
  int extra;
};

// Lets GoogleTest print the case's name where it would otherwise dump the struct's raw bytes.
void PrintTo(const DistanceCase& c, std::ostream* os) { *os << c.name; }

class TransferTypeTest : public ReferenceSearchesTest,
                         public ::testing::WithParamInterface<DistanceCase> {};

TEST_P(TransferTypeTest, ExtraAtTheThreshold) {
  const DistanceCase& c = GetParam();
  load(chainSpecies() + "(s_1,z_1);", true);
  TYPE = c.type;
  THRESHOLD = 10;
  ADD = 1;
  EXPECT_EQ(transferDistance(species("s"), species(c.recipient)), c.distance);
  EXPECT_EQ(transferExtra(species("s"), species(c.recipient)), c.extra);
}

// Type 0 never adds an extra here, type 1 adds ADD once from the threshold on, and type 2 adds it
// for each full threshold in the distance: 25 holds 10 twice, so the extra is 2, and 30 holds it
// three times. The names become test names, so they must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(Types, TransferTypeTest,
                         ::testing::Values(DistanceCase{"fixed", 0, "y29", 30, 0},
                                           DistanceCase{"simpleBelow", 1, "y8", 9, 0},
                                           DistanceCase{"simpleAt", 1, "y9", 10, 1},
                                           DistanceCase{"simpleFar", 1, "y29", 30, 1},
                                           DistanceCase{"generalBelow", 2, "y8", 9, 0},
                                           DistanceCase{"generalAt", 2, "y9", 10, 1},
                                           DistanceCase{"general25", 2, "y24", 25, 2},
                                           DistanceCase{"general30", 2, "y29", 30, 3}),
                         [](const ::testing::TestParamInfo<DistanceCase>& param) {
                           return param.param.name;
                         });

TEST_F(ReferenceSearchesTest, BestOutAddsTheExtraOfEachRecipient) {
  load(chainSpecies() + "(s_1,z_1);", true);
  openTables(0);
  x = gene(0, "s_1");
  CostRow& row = blankRow(x);
  set(row, "y8", 1, 2);   // distance 9
  set(row, "y9", 0, 3);   // distance 10
  set(row, "y24", 1, 5);  // distance 25
  set(row, "y29", 0, 7);  // distance 30
  SpeciesNode* s = species("s");

  EXPECT_EQ(reference->getBestOutCount(x, s), 10);  // y9 and y29, both 0
  EXPECT_EQ(reference->bestOutMin, 0);
  TYPE = 1;
  // y24 stays out of this tie, since its 1 + 1 makes 2.
  EXPECT_EQ(reference->getBestOutCount(x, s), 12);  // y8 (1 + 0), y9 and y29 (0 + 1)
  EXPECT_EQ(reference->bestOutMin, 1);
  row.placed[species("y8")->index] = 2;
  EXPECT_EQ(reference->getBestOutCount(x, s), 10);  // y9 and y29 at 1
  TYPE = 2;
  // y8 at 2 + 0 and y9 at 0 + 1 would both undercut the tie at 3 that is checked next, so they are
  // blanked first.
  row.placed[species("y8")->index] = INF;
  row.placed[species("y9")->index] = INF;
  EXPECT_EQ(reference->getBestOutCount(x, s), 12);  // y24: 1 + 2, y29: 0 + 3
  EXPECT_EQ(reference->bestOutMin, 3);
  row.placed[species("y24")->index] = INF;
  EXPECT_EQ(reference->getBestOutCount(x, s), 7);  // the first and only candidate, counted once
}

/// The draw a weighted pick over the given total makes next, from a copy of the generator.
Count nextDraw(const boost::random::mt19937& generator, const Count& total) {
  // Drawing from a copy leaves the engine's generator untouched, so the search that follows makes
  // the same draw itself.
  boost::random::mt19937 copy = generator;
  boost::random::uniform_int_distribution<Count> dist(1, total);
  return dist(copy);
}

TEST_F(ReferenceSearchesTest, BestInTrackDrawsAmongTheCheapestByCount) {
  CostRow& row = threeLeaves(true);
  set(row, "n1", 5, 1);  // offered first, dropped when n2 turns out cheaper
  set(row, "n2", 1, 1);
  set(row, "A", 0, 3);
  std::set<std::string> seen;
  for (uint32_t seed = 1; seed <= 40; ++seed) {
    engine.generator.seed(seed);
    // This must precede the search, which advances the generator. The total is 4 because n2 weighs
    // 1 and A weighs 3, while the count of n1 goes when its cost of 5 is beaten. Draw 1 falls on
    // n2 and draws 2 to 4 on A.
    Count r = nextDraw(engine.generator, 4);
    SpeciesNode* chosen = reference->getBestInTrack(x, species("n1"));
    EXPECT_EQ(chosen, species(r == 1 ? "n2" : "A")) << "seed " << seed;
    EXPECT_EQ(reference->bestInMin, 2);
    seen.insert(nameOf(chosen));
  }
  // Without this the loop could pass even if all seeds led to the same node.
  EXPECT_EQ(seen, (std::set<std::string>{"A", "n2"}));
}

TEST_F(ReferenceSearchesTest, BestOutTrackChoosesOnlyUnrelatedNodes) {
  CostRow& row = threeLeaves(true);
  // All five nodes tie at cost 0, so relation to A is what rules out n1, n2 and A itself.
  for (const char* name : {"n1", "n2", "A", "B", "C"}) set(row, name, 0, 1);
  std::set<std::string> seen;
  for (uint32_t seed = 1; seed <= 40; ++seed) {
    engine.generator.seed(seed);
    seen.insert(nameOf(reference->getBestOutTrack(x, species("A"))));
  }
  EXPECT_EQ(seen, (std::set<std::string>{"B", "C"}));
}

TEST_F(ReferenceSearchesTest, TrackWithNothingToDrawEndsTheRun) {
  // The row stays blank, so neither search finds a finite candidate. EXPECT_EXIT runs its
  // statement in a child process, which leaves the fixture usable for the second check. Tree 0 is
  // reported as gene tree 1.
  threeLeaves(true);
  EXPECT_EXIT(reference->getBestInTrack(x, species("n1")), ::testing::ExitedWithCode(1),
              exactly("ERROR: no optimal reconciliation for gene tree 1\n"));
  EXPECT_EXIT(reference->getBestOutTrack(x, species("A")), ::testing::ExitedWithCode(1),
              exactly("ERROR: no optimal reconciliation for gene tree 1\n"));
}

}  // namespace
