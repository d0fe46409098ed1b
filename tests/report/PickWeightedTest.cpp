/*
 * Checks how a random number is turned into a choice among weighted candidates, and where that
 * number comes from. pickAt is tested first with given values, then serves as the reference for
 * pickWeighted, which draws the value itself from the engine's generator. The later tests pin down
 * the range of getRandom and when it advances the generator.
 */
#include <gtest/gtest.h>

#include <boost/random/uniform_int_distribution.hpp>
#include <vector>

#include "engine/DTLreconciliation.h"
#include "engine/PickWeighted.h"
#include "support/TreeHelpers.h"

namespace {

struct Weighted {
  Count count;
};

TEST(PickWeightedTest, EachCandidateCoversAsManyValuesAsItsCount) {
  // The counts divide 1 to 6 into consecutive blocks: r 1 and 2 fall to index 0, r 3 to 5 to index
  // 1, and r 6 to index 2.
  const std::vector<Weighted> list{{2}, {3}, {1}};
  const std::size_t expected[] = {0, 0, 1, 1, 1, 2};  // for r = 1 .. 6
  for (int r = 1; r <= 6; ++r) EXPECT_EQ(pickAt(list, Count(r)), expected[r - 1]) << "r " << r;
}

TEST(PickWeightedTest, ACandidateWithCountZeroIsNeverChosen) {
  // Zero counts at the start, in the middle and at the end take no value of r: 1 and 2 go to index
  // 1, and 3 goes straight on to index 3.
  const std::vector<Weighted> list{{0}, {2}, {0}, {1}, {0}};
  const std::size_t expected[] = {1, 1, 3};
  for (int r = 1; r <= 3; ++r) EXPECT_EQ(pickAt(list, Count(r)), expected[r - 1]) << "r " << r;
}

TEST(PickWeightedTest, CountsBeyondSixtyFourBits) {
  const Count big = Count(1) << 80;
  // The first candidate covers 1 to 2^80 and the second only 2^80 + 1, so an r or a running sum
  // cut to 64 bits would choose wrongly at this border.
  const std::vector<Weighted> list{{big}, {1}};
  EXPECT_EQ(pickAt(list, big), 0u);
  EXPECT_EQ(pickAt(list, big + 1), 1u);
}

TEST(PickWeightedTest, TheDrawComesFromTheEngineGenerator) {
  DTLreconciliation engine;
  const std::vector<Weighted> list{{2}, {3}, {1}};
  for (uint32_t seed = 1; seed <= 20; ++seed) {
    engine.generator.seed(seed);
    // Copied after seeding and before the pick, so that the same draw can be replayed outside the
    // engine.
    boost::random::mt19937 copy = engine.generator;
    Count r = boost::random::uniform_int_distribution<Count>(1, 6)(copy);
    EXPECT_EQ(pickWeighted(engine, list, Count(6), 0), pickAt(list, r));
    EXPECT_EQ(engine.randomDraw, r);
    // Equal states show that the pick used up exactly as many generator outputs as one draw from 1
    // to 6, which keeps later draws reproducible.
    EXPECT_TRUE(engine.generator == copy);
  }
}

TEST(PickWeightedTest, NothingToDrawEndsTheRun) {
  DTLreconciliation engine;
  const std::vector<Weighted> list{{0}, {0}};
  // The index passed is 2 and the message says 3: gene trees count from zero in the code and from
  // one in messages.
  EXPECT_EXIT(pickWeighted(engine, list, Count(0), 2), ::testing::ExitedWithCode(1),
              exactly("ERROR: no optimal reconciliation for gene tree 3\n"));
}

TEST(GetRandomTest, DrawsFromOneToNInclusive) {
  DTLreconciliation engine;
  engine.generator.seed(11);
  bool sawOne = false, sawThree = false;
  // With a fixed seed the outcome is repeatable, and 200 draws from three values are ample for
  // both ends of the range to turn up.
  for (int i = 0; i < 200; ++i) {
    Count r = engine.getRandom(3);
    EXPECT_GE(r, 1);
    EXPECT_LE(r, 3);
    sawOne |= r == 1;
    sawThree |= r == 3;
  }
  EXPECT_TRUE(sawOne && sawThree);
}

// Boost's distribution answers a one-value range without consulting the generator, so a
// single-candidate pick leaves the sequence of later draws unchanged.
TEST(GetRandomTest, ASingleValueRangeDoesNotAdvanceTheGenerator) {
  DTLreconciliation engine;
  engine.generator.seed(5);
  boost::random::mt19937 before = engine.generator;
  EXPECT_EQ(engine.getRandom(1), 1);
  EXPECT_TRUE(engine.generator == before);
  // The counterpart: two possible values do need the generator, so its state must move.
  engine.getRandom(2);
  EXPECT_FALSE(engine.generator == before);
}

}  // namespace
