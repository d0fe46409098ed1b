// A recorded plan of draws replays on a generator exactly as the draws themselves would run, and
// the generator's state survives its text form.

#include <gtest/gtest.h>

#include <sstream>
#include <utility>
#include <vector>

#include "base/Settings.h"
#include "engine/DTLreconciliation.h"
#include "engine/DrawPlan.h"
#include "support/EngineFixture.h"
#include "support/RandomTrees.h"
#include "support/SettingsGuard.h"

namespace {

Count power(int bits) {
  Count p = 1;
  p <<= bits;
  return p;
}

TEST(GeneratorState, SurvivesItsTextForm) {
  boost::random::mt19937 generator(42);
  for (int i = 0; i < 1000; ++i) generator();
  boost::random::mt19937 copy;
  loadGenerator(copy, saveGenerator(generator));
  EXPECT_TRUE(copy == generator);
  for (int i = 0; i < 2000; ++i) ASSERT_EQ(copy(), generator());
}

TEST(DrawPlan, ReplaysCellsAndTracksAsTheyAreDrawn) {
  // Each case: a cell with counts (tracks are factors of each count) and plain draws, small and
  // beyond 64 bits; the replay must leave the generator where the draws themselves leave it.
  const std::vector<Count> ranges = {
      2, 3, 1000, power(32), power(32) + 1, power(62), power(62) + 1, power(70) + 3, power(130)};
  boost::random::mt19937 mix(9);
  for (int round = 0; round < 300; ++round) {
    DrawPlan plan;
    boost::random::mt19937 drawn(static_cast<uint32_t>(round));
    boost::random::mt19937 replayed = drawn;
    for (int entry = 0; entry < 6; ++entry) {
      if (mix() % 2 == 0) {
        const Count& range = ranges[mix() % ranges.size()];
        plan.draw(range);
        drawUniform(drawn, range);
        continue;
      }
      struct Option {
        Count count;
        std::vector<Count> tracks;
      };
      std::vector<Option> options(1 + mix() % 4);
      Count total = 0;
      for (Option& o : options) {
        o.count = 1;
        const unsigned tracks = mix() % 3;
        for (unsigned t = 0; t < tracks; ++t) {
          Count track = ranges[mix() % 4];
          track -= mix() % 2;
          o.count *= track;
          o.tracks.push_back(std::move(track));
        }
        if (mix() % 3 == 0) o.count *= ranges[mix() % ranges.size()];
        total += o.count;
      }
      if (total <= 1) continue;
      plan.beginCell(total);
      for (const Option& o : options)
        plan.option(o.count, o.tracks.data(), static_cast<int>(o.tracks.size()));
      plan.endCell();
      const Count r = drawUniform(drawn, total);
      Count sum = 0;
      for (const Option& o : options) {
        if (sum < r && r <= sum + o.count) {
          for (const Count& range : o.tracks) drawUniform(drawn, range);
          break;
        }
        sum += o.count;
      }
    }
    plan.replay(replayed);
    ASSERT_TRUE(replayed == drawn) << "round " << round;
  }
}

TEST(DrawPlan, ARangeOfOneIsNotRecorded) {
  DrawPlan plan;
  plan.draw(1);
  EXPECT_TRUE(plan.empty());
}

// The plan of a gene tree, recorded by the engine's passes without drawing, against the draws of
// the tree's real run: the same generator state afterwards, over option sets and both searches.
class PlannedTreeTest : public testing::Test {
 protected:
  SettingsGuard settings;
};

TEST_F(PlannedTreeTest, ReplayingAGeneTreesPlanEndsWhereItsRunEnds) {
  testing::internal::CaptureStderr();  // the reader's multifurcation warnings
  for (unsigned seed = 1; seed <= 40; ++seed) {
    Rng rng(seed);
    const int species = uniform(rng, 2, 10);
    std::string text = randomSpeciesTree(rng, species) + "\n";
    for (int k = 0; k < 3; ++k) {
      text += randomGeneTree(rng, uniform(rng, 0, 1) ? 2 : species, uniform(rng, 2, 30), 3) + "\n";
    }
    TYPE = static_cast<int>(seed % 3);
    TLCOST = TXCOST = static_cast<int>(seed % 5);
    const bool noTL = seed % 7 == 0;
    const bool noTX = noTL || seed % 5 == 0;
    for (auto kind :
         {DTLreconciliation::SearchKind::Fast, DTLreconciliation::SearchKind::Reference}) {
      DTLreconciliation engine;
      prepareEngine(engine, text, noTX, kind);
      engine.generator.seed(seed);
      for (std::size_t k = 0; k < engine.geneTrees.size(); ++k) {
        DrawPlan plan;
        engine.plan = &plan;
        engine.planGeneTree(*engine.geneTrees[k], static_cast<int>(k), noTL);
        engine.plan = nullptr;
        boost::random::mt19937 replayed = engine.generator;
        plan.replay(replayed);
        std::ostringstream out;
        engine.reconcileGeneTree(out, *engine.geneTrees[k], static_cast<int>(k), seed % 2 == 0,
                                 noTL);
        ASSERT_TRUE(replayed == engine.generator) << "seed " << seed << ", tree " << k << "\n"
                                                  << text;
      }
    }
  }
  testing::internal::GetCapturedStderr();
}

}  // namespace
