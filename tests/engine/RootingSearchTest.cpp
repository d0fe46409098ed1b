// The rooting search against ordinary runs: every rooting of seeded random gene trees, computed
// from the shared directed subtrees, must get the root cost and count that the cost passes of that
// rooted tree get; and the search must not draw.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/Settings.h"
#include "engine/DTLreconciliation.h"
#include "support/EngineFixture.h"
#include "support/RandomTrees.h"
#include "tree/DirectedSubtrees.h"
#include "tree/UnrootedGeneTree.h"

namespace {

// One setting of the costs and switches. The two flags take effect at different points: noTX when
// the trees are loaded, noTL when the costs are computed.
struct Options {
  const char* name;
  int tl, type;
  bool noTL, noTX;
};

const Options OPTIONS[] = {
    {"defaults", 4, 0, false, false},
    {"no TL, no TX", 4, 0, true, true},
    {"cheap TL", 1, 0, false, false},
    {"type 1", 4, 1, false, false},
};

class RootingSearchTest : public EngineTest {
 protected:
  /// The minimum and count of the root row the ordinary passes leave for tree.
  DTLreconciliation::RootingCost ordinaryRun(GeneTreeRooted& tree, int k, bool noTL) {
    // The tables must be opened for this rooted tree before the post-order pass fills them; the
    // root's row is read afterwards.
    engine.openGeneTree(tree, k, noTL);
    engine.PostOrderGeneTree(tree.root, noTL);
    const CostRow& row = *engine.costRows[tree.root->index];
    DTLreconciliation::RootingCost r;
    for (std::size_t p = 0; p < row.placed.size(); ++p) {
      // A strictly cheaper cell restarts the count and an equal one adds to it. Costs 3, 1, 1 with
      // counts 2, 4, 5 end as cost 1 and count 9.
      if (row.placed[p] < r.cost) {
        r.cost = row.placed[p];
        r.count = row.count[p];
      } else if (row.placed[p] == r.cost) {
        r.count += row.count[p];
      }
    }
    return r;
  }

  void checkEveryRooting(const Options& o, DTLreconciliation::SearchKind kind, unsigned seed) {
    TLCOST = o.tl;
    TYPE = o.type;
    // The species trees have at most six leaves, so a low threshold lets the type 1 extra apply
    // even at short distances.
    THRESHOLD = 2;
    Rng rng(seed);
    const int species = uniform(rng, 2, 6);
    std::string text = randomSpeciesTree(rng, species) + "\n";
    for (int k = 0; k < 2; ++k) {
      text += randomGeneTree(rng, uniform(rng, 1, species), uniform(rng, 2, 8)) + "\n";
    }
    load(text, o.noTX);
    engine.searchKind = kind;
    // The searches are made again once the kind is set, and the new object has to prepare the
    // species before any cost is computed.
    engine.searches = engine.makeSearches();
    engine.searches->prepareSpecies();
    for (int k = 0; k < 2; ++k) {
      GeneTreeRooted& tree = *engine.geneTrees[k];
      UnrootedGeneTree unrooted(tree);
      // Compared right after the rooting search, before the ordinary runs, so nothing those runs
      // do to the generator can affect the check.
      const boost::random::mt19937 before = engine.generator;
      std::vector<DTLreconciliation::RootingCost> rootings =
          engine.costOfRootings(DirectedSubtrees(unrooted), o.noTL);
      EXPECT_TRUE(engine.generator == before) << "the search drew";
      ASSERT_EQ(rootings.size(), unrooted.branches.size());
      for (std::size_t b = 0; b < rootings.size(); ++b) {
        // Result b belongs to branch b, so the same index picks the branch to root above. The
        // rooted tree must outlive the ordinary run that works on it.
        auto rooted = unrooted.rootedAbove(unrooted.branches[b]);
        DTLreconciliation::RootingCost expected = ordinaryRun(*rooted, k, o.noTL);
        EXPECT_EQ(rootings[b].cost, expected.cost) << o.name << ", seed " << seed << ", " << b;
        EXPECT_EQ(rootings[b].count, expected.count) << o.name << ", seed " << seed << ", " << b;
      }
    }
  }
};

TEST_F(RootingSearchTest, EveryRootingMatchesTheOrdinaryRunOfThatRootedTree) {
  for (const Options& o : OPTIONS) {
    for (auto kind :
         {DTLreconciliation::SearchKind::Fast, DTLreconciliation::SearchKind::Reference}) {
      for (unsigned seed = 1; seed <= 12; ++seed) {
        // The swaps hand the previous pass's trees to fresh, which destroys them at the end of
        // this pass, so each load starts with the tree members of a new engine. There are 4
        // options, 2 kinds and 12 seeds, 96 passes in all.
        DTLreconciliation fresh;
        std::swap(engine.geneTrees, fresh.geneTrees);
        std::swap(engine.speciesTree, fresh.speciesTree);
        checkEveryRooting(o, kind, seed);
      }
    }
  }
}

// Two leaves are joined by a single branch, so there is nothing else to root on.
TEST_F(RootingSearchTest, TwoLeavesHaveTheirOneRooting) {
  load("((A,B)AB,C);\n(A_1,C_1);\n", false);
  engine.searches = engine.makeSearches();
  engine.searches->prepareSpecies();
  UnrootedGeneTree unrooted(*engine.geneTrees[0]);
  auto rootings = engine.costOfRootings(DirectedSubtrees(unrooted), false);
  ASSERT_EQ(rootings.size(), 1u);
  // A_1 reaches AB's side with one loss.
  EXPECT_EQ(rootings[0].cost, 1);
  // A second scenario at cost 1 would raise this count, so it also checks that the cheapest one is
  // unique.
  EXPECT_EQ(rootings[0].count, 1);
}

}  // namespace
