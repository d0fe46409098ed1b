// The indexed searches against the straightforward scans: both engines run on many seeded random
// inputs and option sets and must write byte-identical output.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "base/Settings.h"
#include "engine/DTLreconciliation.h"
#include "engine/fast/FastSearches.h"
#include "support/RandomTrees.h"
#include "support/RunEnded.h"
#include "support/SettingsGuard.h"
#include "treeio/Input.h"

namespace {

struct Options {
  int d = 2, t = 3, l = 1, tl = 4, tx = 4;
  int type = 0, threshold = 1, add = 0;
  bool noTL = false, noTX = false, summary = false;
};

struct Case {
  unsigned seed = 0;
  Options options;
  std::string input;
};

/// Mostly small sizes, sometimes up to the maximum.
int randomSize(Rng& rng, int lo, int hi) { return uniform(rng, lo, uniform(rng, lo, hi)); }

std::string randomInput(Rng& rng, int maxLeaves, bool caterpillar = false) {
  const int speciesLeaves =
      caterpillar ? uniform(rng, maxLeaves / 2, maxLeaves) : randomSize(rng, 2, maxLeaves);
  std::string text =
      (caterpillar ? caterpillarSpeciesTree(speciesLeaves)
                   : randomSpeciesTree(rng, speciesLeaves, uniform(rng, 0, 2) == 0 ? 5 : 2)) +
      "\n";
  const int geneTrees = uniform(rng, 1, 3);
  for (int k = 0; k < geneTrees; ++k) {
    const int leaves = randomSize(rng, 2, maxLeaves);
    // A few species only makes many equally good reconciliations, so large counts.
    const int spread = uniform(rng, 0, 2) == 0 ? std::min(2, speciesLeaves) : speciesLeaves;
    text += randomGeneTree(rng, spread, leaves, uniform(rng, 0, 3) == 0 ? 5 : 2) + "\n";
  }
  return text;
}

Options randomOptions(Rng& rng) {
  Options o;
  switch (uniform(rng, 0, 4)) {
    case 0:  // the defaults
      break;
    case 1: {  // all events at one price: many ties
      int c = uniform(rng, 0, 2);
      o.d = o.t = o.l = c;
      o.tl = o.tx = uniform(rng, c, c + 1);
      break;
    }
    case 2:  // cheap lateral events, so TL/TX chains
      o.tl = uniform(rng, 0, 1);
      o.tx = uniform(rng, 0, 1);
      break;
    default:
      o.d = uniform(rng, 0, 4);
      o.t = uniform(rng, 0, 4);
      o.l = uniform(rng, 0, 3);
      o.tl = uniform(rng, 0, 5);
      o.tx = uniform(rng, 0, 5);
      break;
  }
  o.type = uniform(rng, 0, 3) == 0 ? uniform(rng, 1, 2) : 0;
  o.threshold = uniform(rng, 1, 4);
  o.add = uniform(rng, 0, 3);
  o.noTL = uniform(rng, 0, 3) == 0;
  // TX events need TL events.
  o.noTX = o.noTL || uniform(rng, 0, 3) == 0;
  o.summary = uniform(rng, 0, 1) == 0;
  return o;
}

Case randomCase(unsigned seed, int maxLeaves) {
  Rng rng(seed);
  Case c;
  c.seed = seed;
  c.input = randomInput(rng, maxLeaves);
  c.options = randomOptions(rng);
  return c;
}

std::string describe(const Case& c) {
  const Options& o = c.options;
  std::ostringstream text;
  text << "seed " << c.seed << ": -D " << o.d << " -T " << o.t << " -L " << o.l << " --TL " << o.tl
       << " --TX " << o.tx << " type " << o.type << " threshold " << o.threshold << " add " << o.add
       << (o.noTL ? " --noTL" : "") << (o.noTX ? " --noTX" : "") << (o.summary ? " -s" : "")
       << "\ninput:\n"
       << c.input;
  return text.str();
}

class DifferentialTest : public testing::Test {
 protected:
  RunEndsThrow runEnds;

  /// One whole run, as the job sequence does it, with the given searches: the output, then what
  /// went to standard error, then the exit status if the run ended the process.
  std::string run(const Case& c, DTLreconciliation::SearchKind kind, bool skipUnreachable = true) {
    const Options& o = c.options;
    DCOST = o.d;
    TCOST = o.t;
    LCOST = o.l;
    TLCOST = o.tl;
    TXCOST = o.tx;
    TYPE = o.type;
    THRESHOLD = o.threshold;
    ADD = o.add;
    quiet = true;
    // The reader resolves multifurcations with rand(), and the run seeds its generator from it.
    srand(c.seed);
    std::istringstream stream(c.input);
    Input input(stream);
    DTLreconciliation engine;
    std::ostringstream out;
    testing::internal::CaptureStderr();
    try {
      engine.readTrees(input, o.noTX);
      engine.searchKind = kind;
      engine.skipUnreachableCells = skipUnreachable;
      engine.run(out, DTLreconciliation::ReRootAll, o.summary, o.noTL, o.noTX);
    } catch (const RunEnded& ended) {
      out << "[ended with status " << ended.status << "]\n";
    }
    out << "[stderr]\n" << testing::internal::GetCapturedStderr();
    if (engine.searches) {
      const bool fast = dynamic_cast<FastSearches*>(engine.searches.get()) != nullptr;
      EXPECT_EQ(fast, kind == DTLreconciliation::SearchKind::Fast) << "searches not selected";
    }
    return out.str();
  }

  void compare(const Case& c) {
    // The reference computes every cell, so the cells the indexed run leaves out are checked too.
    const std::string expected =
        run(c, DTLreconciliation::SearchKind::Reference, /*skipUnreachable=*/false);
    const std::string got = run(c, DTLreconciliation::SearchKind::Fast);
    ASSERT_EQ(got, expected) << describe(c);
  }
  void compare(int iterations, unsigned firstSeed, int maxLeaves) {
    for (int i = 0; i < iterations; ++i) {
      compare(randomCase(firstSeed + static_cast<unsigned>(i), maxLeaves));
      if (HasFatalFailure()) return;
    }
  }
  /// Every distance-dependent transfer cost type and threshold, with TL and TX on, TX off and both
  /// off, on random and on caterpillar species trees; the other costs at random.
  void compareDistances(int rounds, unsigned firstSeed, int maxLeaves, int maxCaterpillar) {
    unsigned seed = firstSeed;
    for (int round = 0; round < rounds; ++round) {
      for (int type = 1; type <= 2; ++type) {
        for (int threshold : {1, 2, 3, 10, 100}) {
          for (int lateral = 0; lateral < 3; ++lateral) {
            for (bool caterpillar : {false, true}) {
              Rng rng(seed);
              Case c;
              c.seed = seed++;
              c.input = randomInput(rng, caterpillar ? maxCaterpillar : maxLeaves, caterpillar);
              c.options = randomOptions(rng);
              c.options.type = type;
              c.options.threshold = threshold;
              c.options.add = uniform(rng, 1, 3);
              c.options.noTL = lateral == 2;
              c.options.noTX = lateral >= 1;
              compare(c);
              if (HasFatalFailure()) return;
            }
          }
        }
      }
    }
  }

  SettingsGuard settings;
};

/// The iteration count of the long variant; only tests/check/differential_long.sh sets it.
int longIterations() {
  const char* value = std::getenv("SYLVEX_DIFFERENTIAL_ITERATIONS");
  return value ? std::atoi(value) : 0;
}

// Unoptimised and sanitizer builds run the reference scans many times slower; they get fewer cases.
#if !defined(NDEBUG) || defined(__SANITIZE_ADDRESS__)
constexpr int CASES = 25;
#else
constexpr int CASES = 150;
#endif

TEST_F(DifferentialTest, FastAndReferenceEnginesWriteTheSameOutput) { compare(CASES, 1, 40); }

TEST_F(DifferentialTest, DistanceDependentTransferCosts) {
#if !defined(NDEBUG) || defined(__SANITIZE_ADDRESS__)
  compareDistances(1, 7000, 14, 16);
#else
  compareDistances(2, 7000, 30, 40);
#endif
}

/// Deep species trees: caterpillars past the heights where the indexed searches stop walking the
/// species tree and select from their indexes instead, under every transfer cost type, with TL and
/// TX on, TX off and both off. The scans take about m x m x depth steps per gene node on these
/// trees, so the sizes stay in the hundreds of nodes.
TEST_F(DifferentialTest, DeepSpeciesTrees) {
  struct Deep {
    int leaves;      ///< species leaves of the caterpillar
    int geneLeaves;  ///< of each of the two gene trees
    int type, threshold;
    int lateral;  ///< 0: TL and TX on, 1: TX off, 2: both off
  };
#if !defined(NDEBUG) || defined(__SANITIZE_ADDRESS__)
  const int scale = 2;
#else
  const int scale = 1;
#endif
  // The last rows' thresholds are wide enough that the out arrays are followed down the tree
  // rather than copied and the level arrays slide down the spine, with gene trees big enough
  // that the least costs sit deep in the arrays; without TL/TX the sweeps fill only the support.
  const Deep table[] = {
      {300, 5, 0, 1, 2},  {200, 5, 0, 1, 1},  {90, 4, 0, 1, 0},   {60, 6, 0, 1, 0},
      {200, 4, 1, 3, 2},  {120, 4, 1, 10, 1}, {80, 4, 1, 10, 0},  {80, 4, 1, 2, 0},
      {200, 4, 2, 3, 2},  {120, 4, 2, 10, 1}, {80, 4, 2, 10, 0},  {80, 4, 2, 1, 0},
      {60, 30, 1, 20, 0}, {80, 24, 1, 24, 2}, {60, 30, 1, 20, 1}, {60, 30, 2, 20, 0},
      {80, 24, 2, 24, 2}, {60, 30, 2, 20, 1},
  };
  unsigned seed = 9000;
  for (const Deep& d : table) {
    Rng rng(seed);
    Case c;
    c.seed = seed++;
    const int leaves = d.leaves / scale;
    c.input = caterpillarSpeciesTree(leaves) + "\n";
    // Gene leaves all over the caterpillar, so that recipients lie far up and far down.
    for (int k = 0; k < 2; ++k) c.input += randomGeneTree(rng, leaves, d.geneLeaves) + "\n";
    c.options = randomOptions(rng);
    c.options.type = d.type;
    c.options.threshold = d.threshold;
    c.options.add = d.type == 0 ? 0 : uniform(rng, 1, 3);
    c.options.noTL = d.lateral == 2;
    c.options.noTX = d.lateral >= 1;
    compare(c);
    if (HasFatalFailure()) return;
  }
}

/// Many gene leaves on a few species nodes: most cells count far beyond 64 bits, so the 64-bit
/// lanes hand cells, sums and draws over to the exact ones all through a tree. Half of the cases
/// put every event at one price, for ties everywhere.
TEST_F(DifferentialTest, CountsBeyondSixtyFourBits) {
  unsigned seed = 9500;
  for (int k = 0; k < 12; ++k) {
    Rng rng(seed);
    Case c;
    c.seed = seed++;
    const int species = uniform(rng, 2, 6);
    c.input = randomSpeciesTree(rng, species, 2) + "\n" +
              randomGeneTree(rng, species, uniform(rng, 60, 160), 2) + "\n";
    c.options = randomOptions(rng);
    if (k % 2 == 0) {
      Options& o = c.options;
      o.d = o.t = o.l = o.tl = o.tx = 1;
    }
    compare(c);
    if (HasFatalFailure()) return;
  }
}

// Caterpillars deep enough that the threshold of 100 lies inside them, and paths and heavy paths
// long enough to be halved rather than walked. Under the sanitizers these would take minutes; the
// smaller caterpillars above take the same paths there.
TEST_F(DifferentialTest, DistanceDependentTransferCostsOnDeepCaterpillars) {
#if !defined(NDEBUG) || defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "release builds only";
#else
  compareDistances(1, 9000, 12, 64);
#endif
}

TEST_F(DifferentialTest, LongRun) {
  const int iterations = longIterations();
  if (iterations <= 0) GTEST_SKIP() << "set SYLVEX_DIFFERENTIAL_ITERATIONS to run";
  const char* first = std::getenv("SYLVEX_DIFFERENTIAL_FIRST_SEED");
  const unsigned firstSeed = first ? static_cast<unsigned>(std::atol(first)) : 100000u;
  compare(iterations, firstSeed, 60);
  if (HasFatalFailure()) return;
  // One round of the distance table per 100 random cases.
  compareDistances(std::max(1, iterations / 100), firstSeed + 7000000u, 50, 80);
}

}  // namespace
