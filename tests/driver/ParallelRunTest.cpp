// Gene trees reconciled on several threads against one after the other: whole runs, in process, on
// seeded random inputs and option sets, must write the same bytes to every output.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <sstream>
#include <string>

#include "base/Settings.h"
#include "driver/ParallelRun.h"
#include "engine/DTLreconciliation.h"
#include "report/ExtraOutputs.h"
#include "support/RandomTrees.h"
#include "support/RunEnded.h"
#include "support/SettingsGuard.h"
#include "treeio/Input.h"

namespace {

struct Case {
  unsigned seed = 0;
  int d = 2, t = 3, l = 1, tl = 4, tx = 4, type = 0, threshold = 2, add = 1;
  bool noTL = false, noTX = false, summary = false;
  std::string input;
};

Case randomCase(unsigned seed) {
  Rng rng(seed);
  Case c;
  c.seed = seed;
  const int species = uniform(rng, 2, 12);
  c.input = randomSpeciesTree(rng, species, 2) + "\n";
  const int trees = uniform(rng, 1, 14);
  for (int k = 0; k < trees; ++k) {
    // Few species make many equally good reconciliations, so counts past 64 bits.
    const int spread = uniform(rng, 0, 3) == 0 ? std::min(2, species) : species;
    const int leaves = uniform(rng, 2, uniform(rng, 2, 40));
    c.input += randomGeneTree(rng, spread, leaves, uniform(rng, 0, 3) == 0 ? 4 : 2) + "\n";
  }
  if (uniform(rng, 0, 2) == 0) {
    c.d = uniform(rng, 0, 3);
    c.t = uniform(rng, 0, 3);
    c.l = uniform(rng, 1, 2);
    c.tl = uniform(rng, 0, 4);
    c.tx = uniform(rng, 0, 4);
  }
  c.type = uniform(rng, 0, 2);
  c.noTL = uniform(rng, 0, 3) == 0;
  c.noTX = c.noTL || uniform(rng, 0, 3) == 0;
  c.summary = uniform(rng, 0, 1) == 0;
  return c;
}

class ParallelRunTest : public testing::Test {
 protected:
  RunEndsThrow runEnds;

  /// One whole run with every output: the report, then each file output, then standard error
  /// and the exit status if the run ended the process.
  std::string run(const Case& c, unsigned threads) {
    DCOST = c.d;
    TCOST = c.t;
    LCOST = c.l;
    TLCOST = c.tl;
    TXCOST = c.tx;
    TYPE = c.type;
    THRESHOLD = c.threshold;
    ADD = c.add;
    quiet = true;
    srand(c.seed);
    std::istringstream stream(c.input);
    Input input(stream);
    std::array<std::ostringstream, 5> files;
    ExtraOutputs extra(ExtraStreams{&files[0], &files[1], &files[2], &files[3], &files[4]});
    std::ostringstream out;
    testing::internal::CaptureStderr();
    {
      DTLreconciliation engine;
      try {
        engine.readTrees(input, c.noTX);
        engine.extraOutputs = &extra;
        engine.threads = threads;
        engine.run(out, DTLreconciliation::ReRootAll, c.summary, c.noTL, c.noTX);
      } catch (const RunEnded& ended) {
        out << "[ended with status " << ended.status << "]\n";
      }
    }
    for (auto& file : files) out << "[file]\n" << file.str();
    out << "[stderr]\n" << testing::internal::GetCapturedStderr();
    return out.str();
  }

  SettingsGuard settings;
};

std::string describe(const Case& c) {
  std::ostringstream text;
  text << "seed " << c.seed << ": -D " << c.d << " -T " << c.t << " -L " << c.l << " -TL " << c.tl
       << " -TX " << c.tx << " --type " << c.type << (c.noTL ? " --noTL" : "")
       << (c.noTX ? " --noTX" : "") << (c.summary ? " -s" : "") << "\ninput:\n"
       << c.input;
  return text.str();
}

#if !defined(NDEBUG) || defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr unsigned CASES = 20;
#else
constexpr unsigned CASES = 120;
#endif

TEST_F(ParallelRunTest, EveryThreadCountWritesWhatOneThreadWrites) {
  // Planned trees keep their tables within a bound on the cells held at once: the default one,
  // none (every planned tree is reconciled again in full) and one that some trees fit.
  struct Way {
    unsigned threads;
    std::size_t keptCells;
  };
  const std::size_t usual = keptCellsBound;
  const Way ways[] = {{2, usual}, {3, usual}, {8, usual}, {3, 0}, {4, 400}};
  for (unsigned seed = 1; seed <= CASES; ++seed) {
    const Case c = randomCase(seed);
    const std::string expected = run(c, 1);
    for (const Way& way : ways) {
      keptCellsBound = way.keptCells;
      const std::string got = run(c, way.threads);
      keptCellsBound = usual;
      ASSERT_EQ(got, expected) << way.threads << " threads, at most " << way.keptCells
                               << " kept cells, " << describe(c);
    }
  }
}

TEST_F(ParallelRunTest, ALaterTreeThatFailsEndsTheRunWhereOneThreadEndsIt) {
  // Costs so large that only the third, larger tree can overflow them.
  Case c;
  c.seed = 5;
  c.d = c.t = c.l = c.tl = c.tx = 100000;
  c.input = "((a,b),(c,d));\n(a_1,b_1);\n((a_1,c_1),d_1);\n";
  std::string big = "a_0";
  for (int k = 1; k < 40; ++k) big = "(" + big + ",b_" + std::to_string(k) + ")";
  c.input += big + ";\n(c_1,d_1);\n(a_1,(b_1,c_1));\n";
  for (bool summary : {false, true}) {
    c.summary = summary;
    const std::string expected = run(c, 1);
    EXPECT_NE(expected.find("ERROR: the costs of gene tree 3 could overflow"), std::string::npos)
        << expected;
    EXPECT_NE(expected.find("[ended with status 1]"), std::string::npos);
    for (unsigned threads : {2u, 4u}) EXPECT_EQ(run(c, threads), expected) << threads;
  }
}

TEST(AvailableProcessors, CountsTheAffinityMask) { EXPECT_GE(availableProcessors(), 1u); }

}  // namespace
