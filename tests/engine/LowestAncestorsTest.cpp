#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/fast/LowestAncestors.h"
#include "support/RandomTrees.h"
#include "support/TreeHelpers.h"

namespace {

SpeciesNode* walkedUp(SpeciesNode* a, SpeciesNode* b) {
  for (SpeciesNode* f = a; f; f = f->parent()) {
    if (f == b || f->contains(b)) return f;
  }
  return nullptr;
}

/// The species tree of text, numbered and in in-order, or null.
std::unique_ptr<SpeciesTree> orderedTree(const std::string& text) {
  testing::internal::CaptureStderr();
  std::unique_ptr<SpeciesTree> tree = parseSpeciesTree(text, true);
  testing::internal::GetCapturedStderr();
  if (!tree) return tree;
  numberNodes(*tree);
  int counter = 0;
  tree->establishOrderDFS(tree->root, counter);
  return tree;
}

/// Every pair of a small tree, or many random pairs of a large one, against the walk up.
void expectAllAgree(const std::string& text, Rng& rng, int pairs) {
  std::unique_ptr<SpeciesTree> tree = orderedTree(text);
  ASSERT_TRUE(tree);
  LowestAncestors lowest;
  lowest.prepare(tree->postOrder());
  const std::vector<SpeciesNode*>& nodes = tree->nodes;
  const int m = static_cast<int>(nodes.size());
  auto check = [&](SpeciesNode* a, SpeciesNode* b) {
    ASSERT_EQ(lowest.of(a, b), walkedUp(a, b)) << a->index << " " << b->index << " of " << m;
  };
  if (pairs == 0) {
    for (SpeciesNode* a : nodes) {
      for (SpeciesNode* b : nodes) check(a, b);
    }
    return;
  }
  for (int k = 0; k < pairs; ++k)
    check(nodes[uniform(rng, 0, m - 1)], nodes[uniform(rng, 0, m - 1)]);
}

/// Depth levels as the engine sets them: the reader's additional nodes share a level with the
/// parsed node below them unless every level counts.
void setDepths(SpeciesNode* z, int depth, bool everyLevel) {
  z->depth = depth;
  for (SpeciesNode* c : z->children) {
    if (c)
      setDepths(c, c->isAdditional || c->isDummyLeaf || everyLevel ? depth + 1 : depth, everyLevel);
  }
}

int walkedDistance(SpeciesNode* a, SpeciesNode* b) {
  const SpeciesNode* f = walkedUp(a, b);
  return (a->depth - f->depth) + (b->depth - f->depth);
}

bool related(SpeciesNode* a, SpeciesNode* b) { return a->contains(b) || b->contains(a); }

/// closer(), extraIs() and extraAtMost() for every unrelated pair of a tree against the distance
/// walked up, for distances below, at and past the prepared levels and extras of both types and
/// either sign.
void expectNearAgrees(const std::string& text, bool everyLevel, int levels) {
  std::unique_ptr<SpeciesTree> tree = orderedTree(text);
  ASSERT_TRUE(tree);
  setDepths(tree->root, 1, everyLevel);
  LowestAncestors lowest;
  lowest.prepare(tree->postOrder());
  lowest.prepareNear(tree->postOrder(), levels);
  for (SpeciesNode* a : tree->nodes) {
    for (SpeciesNode* b : tree->nodes) {
      if (related(a, b)) continue;
      const int d = walkedDistance(a, b);
      for (int L = 0; L <= LowestAncestors::NEAR + 2; ++L)
        ASSERT_EQ(lowest.closer(a, b, L), d < L) << a->index << " " << b->index << " L " << L;
      for (int type : {1, 2}) {
        for (int threshold : {1, 2, 3, 5, 17, 33}) {
          for (int add : {-2, 0, 3}) {
            DistanceBuckets extras;
            extras.configure(type, threshold, add);
            const int64_t extra = extras.extraOf(d);
            for (int64_t need :
                 {extra, extra + 3, extra - 3, int64_t{0}, int64_t{add}, extra + 1, extra - 1}) {
              ASSERT_EQ(lowest.extraIs(extras, a, b, need), need == extra)
                  << a->index << " " << b->index << " type " << type << " threshold " << threshold
                  << " add " << add << " need " << need;
              ASSERT_EQ(lowest.extraAtMost(extras, a, b, need), extra <= need)
                  << a->index << " " << b->index << " type " << type << " threshold " << threshold
                  << " add " << add << " need " << need << " at most";
            }
          }
        }
      }
    }
  }
}

}  // namespace

// Within and past the table's levels, with levels shared by the additional nodes or not.
TEST(LowestAncestorsTest, NearDistancesAgreeWithTheWalkUp) {
  Rng rng(11);
  for (int levels : {0, 3, LowestAncestors::NEAR}) {
    for (bool everyLevel : {false, true}) {
      expectNearAgrees(randomSpeciesTree(rng, 12), everyLevel, levels);
      expectNearAgrees(caterpillarSpeciesTree(14), everyLevel, levels);
    }
  }
}

// Trees across block boundaries of the range minima, with the single-child additional nodes the
// species reader inserts, balanced-ish and deep.
TEST(LowestAncestorsTest, AgreesWithTheWalkUp) {
  Rng rng(7);
  for (int leaves : {1, 2, 3, 5, 17, 40}) expectAllAgree(randomSpeciesTree(rng, leaves), rng, 0);
  expectAllAgree(caterpillarSpeciesTree(30), rng, 0);
  for (int leaves : {200, 1000}) expectAllAgree(randomSpeciesTree(rng, leaves), rng, 20000);
  expectAllAgree(caterpillarSpeciesTree(3000), rng, 20000);
}
