#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "engine/fast/DistanceBuckets.h"
#include "engine/fast/MinCount.h"
#include "tree/SpeciesNode.h"

class DTLreconciliation;
class GeneNodeRooted;

/// Best-out searches under the distance-dependent transfer costs. For a gene node x, the level
/// array of a species node z holds x's cheaper cost and count over z's subtree, in buckets by level
/// below z (DistanceBuckets); the out array of s holds the nodes unrelated to s in buckets by their
/// distance from s. The out array of a child follows from its parent's and its sibling's level
/// array, so one top-down sweep answers every s, and a pick walks up from s and descends only into
/// subtrees whose level arrays reach the target. Counts are 64-bit; false from a fill means a sum
/// did not fit, and the caller falls back to the scans.
class DistanceLevels {
 public:
  using Levels = std::vector<MinCount64>;

  explicit DistanceLevels(const DTLreconciliation& owner) : engine(owner) {}

  /// Lays out the arrays for the species tree (postOrder: every node after its subtree, kept by
  /// reference); false when they would take too much memory.
  bool prepare(const std::vector<SpeciesNode*>& postOrder, const DistanceBuckets& buckets);
  bool preparedFor(const DistanceBuckets& buckets, std::size_t nodes) const {
    return ready && buckets == config && offset.size() == nodes;
  }
  std::size_t levelsSize() const { return total; }
  int outWidth() const { return outSize; }
  /// Out arrays a root-to-leaf walk needs at once.
  std::size_t outStackSize() const { return static_cast<std::size_t>(maxPath) * outSize; }

  /// The level arrays of every node from x's current rows.
  bool fillLevels(GeneNodeRooted* x, Levels& levels) const;
  /// The level array of z from x's current cost at z and its children's level arrays.
  bool fillLevelsAt(GeneNodeRooted* x, SpeciesNode* z, Levels& levels) const;
  /// The best-out minimum and count of x at every species node (uncapped), for rows that do not
  /// change; levels from fillLevels.
  bool fillBestOut(const Levels& levels, std::vector<MinCount64>& bestOut);
  /// The out array of z, a child of p, from p's out array and the level array of z's sibling
  /// (null when there is none).
  bool stepOut(const MinCount64* parentOut, SpeciesNode* z, const MinCount64* siblingLevels,
               MinCount64* out) const;
  void clearOut(MinCount64* out) const;
  bool evaluateOut(const MinCount64* out, MinCount64& best) const;
  const MinCount64* levelsOf(const Levels& levels, const SpeciesNode* z) const;

  /// The node unrelated to s that covers unit r (1-based) of the counts of the nodes whose cost
  /// with its extra is target, in position order; nullptr when there are fewer units.
  /// levelsFor(c) gives the level arrays that describe the subtree of c, a sibling of a node on the
  /// path from s to the root.
  template <class LevelsFor>
  SpeciesNode* pick(GeneNodeRooted* x, SpeciesNode* s, int64_t target, uint64_t r,
                    LevelsFor levelsFor);

 private:
  bool mergeShifted(MinCount64* into, const MinCount64* from, int fromSize, int shift) const;
  /// Adds the nodes of c's subtree (c at distance a0 from the donor) whose cost is target.
  void collect(GeneNodeRooted* x, SpeciesNode* c, int a0, int64_t target, const Levels& levels);
  SpeciesNode* pickFound(uint64_t r);

  const DTLreconciliation& engine;
  const std::vector<SpeciesNode*>* order = nullptr;  ///< the post-order given to prepare()
  DistanceBuckets config;
  bool ready = false;
  std::vector<int> offset, size;
  std::size_t total = 0;
  int outSize = 1;
  int maxPath = 1;
  std::vector<MinCount64> outStack;
  std::vector<std::pair<SpeciesNode*, int>> walk;
  std::vector<std::pair<int, uint64_t>> found;  ///< position, count
};

template <class LevelsFor>
SpeciesNode* DistanceLevels::pick(GeneNodeRooted* x, SpeciesNode* s, int64_t target, uint64_t r,
                                  LevelsFor levelsFor) {
  found.clear();
  int a = 0;
  for (SpeciesNode* z = s; z->parent(); z = z->parent()) {
    SpeciesNode* f = z->parent();
    a += z->depth - f->depth;
    SpeciesNode* c = f->child(0) == z ? f->child(1) : f->child(0);
    if (c) collect(x, c, a + (c->depth - f->depth), target, levelsFor(c));
  }
  return pickFound(r);
}
