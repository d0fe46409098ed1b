#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "base/Settings.h"
#include "engine/DTLreconciliation.h"
#include "engine/ReferenceSearches.h"
#include "engine/fast/FastSearches.h"
#include "engine/fast/PositionIndex.h"
#include "engine/fast/PositionRuns.h"
#include "support/RandomTrees.h"
#include "support/SettingsGuard.h"
#include "support/TreeHelpers.h"

namespace {

template <class T>
void shuffle(std::vector<T>& items, Rng& rng) {
  for (int i = static_cast<int>(items.size()) - 1; i > 0; --i)
    std::swap(items[i], items[uniform(rng, 0, i)]);
}

/// Silences the multifurcation warnings of the reader.
std::unique_ptr<SpeciesTree> quietSpeciesTree(const std::string& text, bool withAdditional) {
  testing::internal::CaptureStderr();
  auto tree = parseSpeciesTree(text, withAdditional);
  testing::internal::GetCapturedStderr();
  return tree;
}

/// Mostly small counts; with huge set, also counts beyond 64 bits and counts whose sums are.
Count randomCount(Rng& rng, bool huge) {
  switch (uniform(rng, 0, huge ? 7 : 5)) {
    case 0:
      return 0;
    case 6:
      return Count(1) << 80;
    case 7:
      return (Count(1) << 62) + 1;
    default:
      return uniform(rng, 1, 3);
  }
}

/// Costs drawn from a small range so that ties are common, with INF mixed in.
int randomCost(Rng& rng) { return uniform(rng, 0, 4) == 0 ? INF : uniform(rng, 0, 6); }

/// How large the counts of the rows a test starts from are.
enum class Counts {
  Small,     ///< every sum fits in 64 bits
  Huge,      ///< some counts beyond 64 bits
  WideSums,  ///< every count fits in 64 bits, but ties at the cheapest costs add up beyond
};

void fillRow(Rng& rng, CostRow& row, Counts counts) {
  for (std::size_t y = 0; y < row.placed.size(); ++y) {
    if (counts == Counts::WideSums) {
      row.placed[y] = uniform(rng, 0, 1);
      row.lateral[y] = INF;
      row.count[y] = uniform(rng, 0, 1) == 0 ? (Count(1) << 62) + 1 : Count(uniform(rng, 0, 3));
      continue;
    }
    row.placed[y] = randomCost(rng);
    row.lateral[y] = uniform(rng, 0, 3) == 0 ? randomCost(rng) : INF;
    row.count[y] = randomCount(rng, counts == Counts::Huge);
  }
}

template <class C>
class PositionIndexTest : public testing::Test {};
using CountTypes = testing::Types<uint64_t, Count>;
// The empty name-generator argument keeps clang's pedantic warning about an empty ... quiet.
TYPED_TEST_SUITE(PositionIndexTest, CountTypes, );

TYPED_TEST(PositionIndexTest, QueriesAndSelectionsMatchAScan) {
  using C = TypeParam;
  // Sums of 64-bit counts must stay below 2^64, which is what the index's callers ensure.
  const bool huge = std::is_same_v<C, Count>;
  Rng rng(7);
  for (int round = 0; round < 60; ++round) {
    const int m = uniform(rng, 1, 70);
    std::vector<int64_t> cost(m, MinCount::NONE);
    std::vector<C> count(m, 0);
    PositionIndex<C> index;
    index.reset(m);
    for (int step = 0; step < 200; ++step) {
      const int p = uniform(rng, 0, m - 1);
      if (uniform(rng, 0, 4) == 0) {
        cost[p] = MinCount::NONE;
        count[p] = 0;
        index.setAbsent(p);
      } else {
        cost[p] = uniform(rng, 0, 3);
        count[p] = static_cast<C>(huge ? randomCount(rng, true) : Count(uniform(rng, 0, 3)));
        index.set(p, cost[p], count[p]);
      }
      int lo = uniform(rng, 0, m - 1);
      int hi = uniform(rng, lo, m - 1);
      int64_t expectedMin = MinCount::NONE, gotMin = MinCount::NONE;
      C expectedCount = 0, gotCount = 0;
      for (int q = lo; q <= hi; ++q) {
        if (cost[q] < expectedMin) {
          expectedMin = cost[q];
          expectedCount = count[q];
        } else if (cost[q] == expectedMin) {
          expectedCount += count[q];
        }
      }
      index.query(lo, hi, gotMin, gotCount);
      ASSERT_EQ(gotMin, expectedMin);
      ASSERT_EQ(gotCount, expectedCount);
      if (expectedMin == MinCount::NONE) continue;
      // Units spread over the range at the minimum, and one past the last.
      const C total = expectedCount;
      const C stride = total > 8 ? C(total / 5 + 1) : C(1);
      for (C r = 1; r <= total + 1; r += stride) {
        C left = r;
        int expectedAt = -1;
        for (int q = lo; q <= hi; ++q) {
          if (cost[q] != expectedMin) continue;
          if (left <= count[q]) {
            expectedAt = q;
            break;
          }
          left -= count[q];
        }
        C rest = r;
        ASSERT_EQ(index.select(lo, hi, expectedMin, rest), expectedAt) << "r=" << r;
        if (expectedAt < 0) {
          ASSERT_EQ(rest, r - total);
        }
      }
    }
  }
}

struct RunsCase {
  const char* name;
  int leaves;
  int maxChildren;  ///< of a species node before the reader resolves it
  bool withAdditional;
  bool spread = false;  ///< some subtrees have more runs than the index keeps
};

class PositionRunsTest : public testing::TestWithParam<RunsCase> {};

TEST_P(PositionRunsTest, AllowedRangesAreThePositionsOutsideTheSubtree) {
  Rng rng(11);
  int spreadNodes = 0;
  for (int round = 0; round < 10; ++round) {
    DTLreconciliation engine;
    engine.speciesTree =
        quietSpeciesTree(randomSpeciesTree(rng, GetParam().leaves, GetParam().maxChildren),
                         GetParam().withAdditional)
            .release();
    engine.prepareSpeciesTree(!GetParam().withAdditional);
    const std::vector<SpeciesNode*>& nodes = engine.speciesTree->nodes;
    const int m = static_cast<int>(nodes.size());
    PositionRuns runs;
    runs.build(nodes);
    std::vector<PositionRuns::Run> ranges;
    for (SpeciesNode* s : nodes) {
      if (!runs.hasRuns(s->index)) {
        EXPECT_GT(runs.runCount(s->index), PositionRuns::MAX_RUNS);
        ++spreadNodes;
        continue;
      }
      runs.allowedRanges(s->index, ranges);
      std::vector<int> listed;
      for (std::size_t i = 0; i < ranges.size(); ++i) {
        ASSERT_LE(ranges[i].lo, ranges[i].hi);
        // Maximal: two ranges never touch.
        if (i > 0) {
          ASSERT_GT(ranges[i].lo, ranges[i - 1].hi + 1);
        }
        for (int p = ranges[i].lo; p <= ranges[i].hi; ++p) listed.push_back(p);
      }
      std::vector<int> expected;
      for (int p = 1; p < m; ++p) {
        if (!s->contains(nodes[p])) expected.push_back(p);
      }
      ASSERT_EQ(listed, expected) << "node " << s->index;
    }
  }
  EXPECT_EQ(spreadNodes > 0, GetParam().spread);
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, PositionRunsTest,
    testing::Values(
        RunsCase{"binary", 12, 2, false}, RunsCase{"binaryWithAdditional", 12, 2, true},
        RunsCase{"polytomies", 15, 6, false}, RunsCase{"polytomiesWithAdditional", 15, 6, true},
        RunsCase{"singleLeaf", 1, 2, false}, RunsCase{"singleLeafWithAdditional", 1, 2, true},
        // Polytomies of up to 90 children: their random resolution spreads subtrees over many runs.
        RunsCase{"hugePolytomy", 90, 90, true, true}),
    [](const testing::TestParamInfo<RunsCase>& param) { return std::string(param.param.name); });

/// An engine with a random species tree and the gene tree (a,b): rows of a and b filled at
/// random, both search implementations side by side.
struct Bench {
  Bench(Rng& rng, int leaves, int maxChildren, bool withAdditional, Counts counts)
      : Bench(rng, randomSpeciesTree(rng, leaves, maxChildren), withAdditional, counts) {}
  Bench(Rng& rng, const std::string& species, bool withAdditional, Counts counts)
      : fast(engine), reference(engine) {
    engine.speciesTree = quietSpeciesTree(species, withAdditional).release();
    engine.prepareSpeciesTree(!withAdditional);
    gene = parseGeneTree("(a,b);");
    engine.openGeneTree(*gene, 0, false);
    const int m = static_cast<int>(engine.speciesTree->nodes.size());
    for (auto& row : engine.costRows) {
      row = std::make_unique<CostRow>(m);
      fillRow(rng, *row, counts);
    }
    fast.prepareSpecies();
    reference.prepareSpecies();
  }

  std::vector<SpeciesNode*>& nodes() { return engine.speciesTree->nodes; }

  /// Both implementations draw from the same generator state; the picks and the states after
  /// the draw must agree.
  template <class Track>
  void expectSameTrack(Track track, const std::string& where) {
    const Rng before = engine.generator;
    SpeciesNode* expected = track(reference);
    const Rng afterReference = engine.generator;
    engine.generator = before;
    SpeciesNode* got = track(fast);
    EXPECT_EQ(got, expected) << where;
    EXPECT_TRUE(engine.generator == afterReference) << where;
  }

  DTLreconciliation engine;
  std::unique_ptr<GeneTreeRooted> gene;
  FastSearches fast;
  ReferenceSearches reference;
};

struct SearchCase {
  const char* name;
  int leaves;
  int maxChildren;  ///< of a species node before the reader resolves it
  bool withAdditional;
  int lossCost;
  Counts counts;  ///< of the rows at the start (lateral updates may always be huge)
};

class FastSearchesTest : public testing::TestWithParam<SearchCase> {
 protected:
  void SetUp() override {
    LCOST = GetParam().lossCost;
    TYPE = 0;
  }
  void checkCostPass(unsigned seed);

  SettingsGuard settings;
};

/// The cost pass of the bench's gene root: every summary of both children, then their track
/// searches in a random order.
void checkChildren(Bench& bench, Rng& rng) {
  GeneNodeRooted* g = bench.gene->root;
  bench.fast.beginCostPass(g);
  std::vector<SpeciesNode*> order = bench.nodes();
  for (int i = 0; i < 2; ++i) {
    GeneNodeRooted* x = g->child(i);
    for (SpeciesNode* z : order) {
      const std::string where = "child " + std::to_string(i) + " at " + std::to_string(z->index);
      ASSERT_EQ(bench.fast.bestInCost(x, z), bench.reference.bestInCost(x, z)) << where;
      ASSERT_EQ(bench.fast.getBestInCount(x, z), bench.reference.getBestInCount(x, z)) << where;
      ASSERT_EQ(bench.fast.getBestOut(x, z), bench.reference.getBestOut(x, z)) << where;
      ASSERT_EQ(bench.fast.getBestOutCount(x, z), bench.reference.getBestOutCount(x, z)) << where;
    }
    // Any order of track searches: the masks must follow the node asked about.
    shuffle(order, rng);
    for (SpeciesNode* z : order) {
      const std::string where =
          "track of child " + std::to_string(i) + " at " + std::to_string(z->index);
      if (bench.reference.getBestInCount(x, z) >= 1) {
        bench.expectSameTrack([&](Searches& s) { return s.getBestInTrack(x, z); }, where);
      }
      if (bench.reference.getBestOutCount(x, z) >= 1) {
        bench.expectSameTrack([&](Searches& s) { return s.getBestOutTrack(x, z); }, where);
      }
    }
  }
  bench.fast.geneNodeDone(g);
}

void FastSearchesTest::checkCostPass(unsigned seed) {
  Rng rng(seed);
  for (int round = 0; round < 8; ++round) {
    Bench bench(rng, GetParam().leaves, GetParam().maxChildren, GetParam().withAdditional,
                GetParam().counts);
    checkChildren(bench, rng);
    if (HasFatalFailure()) return;
  }
}

TEST_P(FastSearchesTest, CostPassSearchesMatchTheScans) { checkCostPass(23); }

TEST_P(FastSearchesTest, DistanceDependentTransfersMatchTheScans) {
  for (int type = 1; type <= 2; ++type) {
    for (int threshold : {1, 2, 3}) {
      TYPE = type;
      THRESHOLD = threshold;
      ADD = threshold == 3 ? 2 : 1;
      checkCostPass(29);
      if (HasFatalFailure()) return;
    }
  }
}

/// The TL/TX pass as the engine walks it: at each species node (post-order, hooks around it) the
/// best-out search reads g's own row as it stands, then the cell may lower its cost or change its
/// count.
void walkLateral(Bench& bench, Rng& rng, GeneNodeRooted* g, SpeciesNode* s) {
  if (!s) return;
  bench.fast.enterSpecies(s);
  walkLateral(bench, rng, g, s->child(0));
  walkLateral(bench, rng, g, s->child(1));
  const std::string where = "lateral at " + std::to_string(s->index);
  ASSERT_EQ(bench.fast.getBestOut(g, s), bench.reference.getBestOut(g, s)) << where;
  const Count count = bench.reference.getBestOutCount(g, s);
  ASSERT_EQ(bench.fast.getBestOutCount(g, s), count) << where;
  if (count >= 1)
    bench.expectSameTrack([&](Searches& x) { return x.getBestOutTrack(g, s); }, where);
  CostRow& row = *bench.engine.costRows[g->index];
  switch (uniform(rng, 0, 3)) {
    case 0:
      row.lateral[s->index] = uniform(rng, 0, 5);
      row.count[s->index] = randomCount(rng, true);
      bench.fast.lateralUpdated(g, s);
      break;
    case 1:
      // Cheapest everywhere and just below 2^62: a few of them add up beyond 64 bits.
      row.lateral[s->index] = -1;
      row.count[s->index] = (Count(1) << 62) + 1;
      bench.fast.lateralUpdated(g, s);
      break;
    default:
      break;
  }
  bench.fast.leaveSpecies(s);
}

TEST_P(FastSearchesTest, LateralPassSearchesFollowTheRowAsItChanges) {
  Rng rng(31);
  for (int round = 0; round < 8; ++round) {
    // Half of the rounds with distance-dependent transfer costs.
    TYPE = round % 2 == 0 ? 0 : 1 + round % 4 / 2;
    THRESHOLD = 1 + round % 3;
    ADD = 1;
    Bench bench(rng, GetParam().leaves, GetParam().maxChildren, GetParam().withAdditional,
                GetParam().counts);
    GeneNodeRooted* g = bench.gene->root;
    bench.fast.beginCostPass(g);
    bench.fast.beginLateralPass(g);
    walkLateral(bench, rng, g, bench.engine.speciesTree->root);
    bench.fast.geneNodeDone(g);
  }
}

TEST_P(FastSearchesTest, GeneNodesOutsideThePassGoToTheScans) {
  Rng rng(37);
  Bench bench(rng, GetParam().leaves, GetParam().maxChildren, GetParam().withAdditional,
              GetParam().counts);
  GeneNodeRooted* g = bench.gene->root;
  GeneNodeRooted* a = g->child(0);
  // Before any pass, and for g itself during its cost pass, nothing is summarised.
  for (int phase = 0; phase < 2; ++phase) {
    GeneNodeRooted* x = phase == 0 ? a : g;
    if (phase == 1) bench.fast.beginCostPass(g);
    for (SpeciesNode* z : bench.nodes()) {
      ASSERT_EQ(bench.fast.getBestInCount(x, z), bench.reference.getBestInCount(x, z));
      ASSERT_EQ(bench.fast.getBestOutCount(x, z), bench.reference.getBestOutCount(x, z));
    }
  }
}

/// Rows whose costs are mostly apart: a least cost is then often held by a single node.
void spreadCosts(Bench& bench, Rng& rng) {
  for (auto& row : bench.engine.costRows) {
    for (std::size_t y = 0; y < row->placed.size(); ++y) {
      row->placed[y] = uniform(rng, 0, 4) == 0 ? INF : uniform(rng, 0, 400);
      row->lateral[y] = INF;
    }
  }
}

// Caterpillars deep enough for out arrays of more than 16 buckets, which are followed from node
// to node, a leaf's left unwritten and a node with only leaves below written in its tail only.
// Random rows (INF and counts beyond 64 bits among them) make the least costs leave and come back
// in every way; with costs spread apart the only holder of a least cost often leaves.
TEST(WideDistanceArraysTest, FollowedAndPartlyWrittenArraysMatchTheScans) {
  SettingsGuard settings;
  Rng rng(41);
  LCOST = 1;
  for (int type = 1; type <= 2; ++type) {
    for (int threshold : {20, 45}) {
      for (Counts counts : {Counts::Small, Counts::Huge}) {
        TYPE = type;
        THRESHOLD = threshold;
        ADD = threshold == 20 ? 1 : 2;
        Bench bench(rng, caterpillarSpeciesTree(30), true, counts);
        if (counts == Counts::Small) spreadCosts(bench, rng);
        checkChildren(bench, rng);
        if (testing::Test::HasFatalFailure()) return;
        for (int walk = 0; walk < 4; ++walk) {
          Bench walked(rng, caterpillarSpeciesTree(30), true, counts);
          if (counts == Counts::Small) spreadCosts(walked, rng);
          GeneNodeRooted* g = walked.gene->root;
          walked.fast.beginCostPass(g);
          walked.fast.beginLateralPass(g);
          walkLateral(walked, rng, g, walked.engine.speciesTree->root);
          walked.fast.geneNodeDone(g);
          if (testing::Test::HasFatalFailure()) return;
        }
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, FastSearchesTest,
    testing::Values(SearchCase{"binary", 9, 2, false, 1, Counts::Small},
                    SearchCase{"withAdditional", 9, 2, true, 1, Counts::Huge},
                    SearchCase{"polytomies", 12, 5, true, 0, Counts::WideSums},
                    SearchCase{"freeLosses", 9, 2, true, 0, Counts::Huge},
                    SearchCase{"dearLosses", 9, 2, true, 3, Counts::Small},
                    SearchCase{"negativeLosses", 9, 2, false, -1, Counts::WideSums},
                    SearchCase{"singleLeaf", 1, 2, false, 1, Counts::Small},
                    SearchCase{"singleLeafWithAdditional", 1, 2, true, 1, Counts::Huge},
                    SearchCase{"cherry", 2, 2, false, 1, Counts::WideSums},
                    // Subtrees over more runs than the index keeps: the linear scan takes over.
                    SearchCase{"hugePolytomy", 70, 70, true, 1, Counts::Huge}),
    [](const testing::TestParamInfo<SearchCase>& param) { return std::string(param.param.name); });

}  // namespace
