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

/// Every pair of a small tree, or many random pairs of a large one, against the walk up.
void expectAllAgree(const std::string& text, Rng& rng, int pairs) {
  testing::internal::CaptureStderr();
  std::unique_ptr<SpeciesTree> tree = parseSpeciesTree(text, true);
  testing::internal::GetCapturedStderr();
  ASSERT_TRUE(tree);
  numberNodes(*tree);
  int counter = 0;
  tree->establishOrderDFS(tree->root, counter);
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

}  // namespace

// Trees across block boundaries of the range minima, with the single-child additional nodes the
// species reader inserts, balanced-ish and deep.
TEST(LowestAncestorsTest, AgreesWithTheWalkUp) {
  Rng rng(7);
  for (int leaves : {1, 2, 3, 5, 17, 40}) expectAllAgree(randomSpeciesTree(rng, leaves), rng, 0);
  expectAllAgree(caterpillarSpeciesTree(30), rng, 0);
  for (int leaves : {200, 1000}) expectAllAgree(randomSpeciesTree(rng, leaves), rng, 20000);
  expectAllAgree(caterpillarSpeciesTree(3000), rng, 20000);
}
