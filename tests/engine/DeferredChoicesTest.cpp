// A gene tree planned with its tables kept, then drawn from a generator state, against the same
// tree reconciled by its own passes from that state: the same report, totals and generator state
// afterwards, over option sets, both searches, full reports and summaries.

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "base/Settings.h"
#include "engine/DTLreconciliation.h"
#include "engine/DeferredChoices.h"
#include "engine/DrawPlan.h"
#include "support/EngineFixture.h"
#include "support/RandomTrees.h"
#include "support/SettingsGuard.h"

namespace {

class DeferredChoicesTest : public testing::Test {
 protected:
  // As a member it is built before the test body and destroyed after it, even when a failed ASSERT
  // returns early, so it spans every assignment to the global settings below.
  SettingsGuard settings;
};

// Holds the generator by value, so rewinding or advancing the engine afterwards leaves a taken
// result unchanged.
struct Result {
  std::string text;
  boost::random::mt19937 generator;
  int cost = 0, duplications = 0, transfers = 0, losses = 0, tl = 0, tx = 0;
};

Result resultOf(DTLreconciliation& engine, const std::ostringstream& out) {
  // Aggregate initialisation goes by position: the six totals are all ints, so swapping two of
  // them would still compile.
  return Result{out.str(),
                engine.generator,
                engine.totalCost,
                engine.totalDuplications,
                engine.totalTransfers,
                engine.totalLosses,
                engine.totalTL,
                engine.totalTX};
}

TEST_F(DeferredChoicesTest, DrawingAPlannedTreeGivesItsOwnRun) {
  testing::internal::CaptureStderr();  // the reader's multifurcation warnings
  for (unsigned seed = 1; seed <= 60; ++seed) {
    Rng rng(seed);
    const int species = uniform(rng, 2, 12);
    std::string text = randomSpeciesTree(rng, species) + "\n";
    for (int k = 0; k < 3; ++k) {
      // Two species make counts past 64 bits.
      const int spread = uniform(rng, 0, 3) == 0 ? 2 : species;
      text += randomGeneTree(rng, spread, uniform(rng, 2, 40), 3) + "\n";
    }
    // Different moduli mix the options across seeds. Seed 35, for example, gives TYPE 2, THRESHOLD
    // 2, free TL and TX, both of them switched off, and a full report.
    TYPE = static_cast<int>(seed % 3);
    THRESHOLD = 1 + static_cast<int>(seed % 2);
    ADD = 1;
    TLCOST = TXCOST = static_cast<int>(seed % 5);
    if (seed % 4 == 0) DCOST = TCOST = LCOST = 1;
    const bool noTL = seed % 7 == 0;
    const bool noTX = noTL || seed % 5 == 0;
    const bool summary = seed % 2 == 0;
    for (auto kind :
         {DTLreconciliation::SearchKind::Fast, DTLreconciliation::SearchKind::Reference}) {
      DTLreconciliation engine;
      prepareEngine(engine, text, noTX, kind);
      // Seeded once per engine, not per tree: each later tree starts from the state the previous
      // tree's own run left.
      engine.generator.seed(seed);
      for (std::size_t k = 0; k < engine.geneTrees.size(); ++k) {
        GeneTreeRooted& tree = *engine.geneTrees[k];
        const int position = static_cast<int>(k);
        // Taken before planning, while the planned draw continues from the engine's state after
        // it, so a planning pass that consumed random numbers would show up as a mismatch.
        const boost::random::mt19937 start = engine.generator;
        DrawPlan plan = DrawPlan::tagged();
        PlannedTables tables;
        engine.plan = &plan;
        engine.planned = &tables;
        engine.planGeneTree(tree, position, noTL);
        // Both pointers refer to locals of this iteration and must be cleared before the tree's
        // own run below, which has to work without a plan attached.
        engine.plan = nullptr;
        engine.planned = nullptr;

        // Zeroed before each of the two runs, so the compared totals exclude whatever planning or
        // the preceding run left behind.
        engine.totalCost = engine.totalDuplications = engine.totalTransfers = 0;
        engine.totalLosses = engine.totalTL = engine.totalTX = 0;
        std::ostringstream drawn;
        engine.drawPlannedTree(drawn, tree, position, summary, plan, tables);
        const Result late = resultOf(engine, drawn);

        // Rewinds to the state before planning, giving both runs the same random sequence.
        engine.generator = start;
        engine.totalCost = engine.totalDuplications = engine.totalTransfers = 0;
        engine.totalLosses = engine.totalTL = engine.totalTX = 0;
        std::ostringstream own;
        engine.reconcileGeneTree(own, tree, position, summary, noTL);
        const Result expected = resultOf(engine, own);

        const std::string where = "seed " + std::to_string(seed) + ", tree " + std::to_string(k);
        ASSERT_EQ(late.text, expected.text) << where << "\n" << text;
        ASSERT_TRUE(late.generator == expected.generator) << where;
        ASSERT_EQ(late.cost, expected.cost) << where;
        ASSERT_EQ(late.duplications, expected.duplications) << where;
        ASSERT_EQ(late.transfers, expected.transfers) << where;
        ASSERT_EQ(late.losses, expected.losses) << where;
        ASSERT_EQ(late.tl, expected.tl) << where;
        ASSERT_EQ(late.tx, expected.tx) << where;
      }
    }
  }
  // Ends the capture and discards its text; googletest allows only one stderr capture at a time.
  testing::internal::GetCapturedStderr();
}

}  // namespace
