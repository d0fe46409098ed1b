#pragma once

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "engine/fast/DistanceBuckets.h"
#include "engine/fast/FarRecipients.h"
#include "engine/fast/MinCount.h"
#include "engine/fast/PathMinima.h"
#include "tree/SpeciesNode.h"

class DTLreconciliation;
class GeneNodeRooted;

/// Best-out searches under the distance-dependent transfer costs. For a gene node x, the level
/// array of a species node z holds x's cheaper cost and count over z's subtree, in buckets by level
/// below z (DistanceBuckets); the out array of s holds the nodes unrelated to s in buckets by their
/// distance from s. The out array of a child follows from its parent's and its sibling's level
/// array, so one top-down sweep answers every s, and a pick walks up from s and descends only into
/// subtrees whose level arrays reach the target. Counts are C (64-bit or Count); false from a fill
/// means a 64-bit sum did not fit.
class DistanceLevels {
 public:
  /// The level arrays of every node of the species tree, and the least cost in each.
  template <class C>
  struct Levels {
    std::vector<MinCountOf<C>> buckets;
    std::vector<int64_t> lowest;
    /// Type 2: a tree of minima over the heavy paths (a node's heavy child has the larger
    /// subtree), in which a node's key bounds what it and its light child's subtree can cost
    /// (downKey). A collect follows a heavy path by jumps instead of level by level.
    std::vector<int64_t> down;
  };
  template <class C>
  using Outs = std::vector<MinCountOf<C>>;
  /// The path from the species root down to the donor of a pick, with the key of every node z on
  /// it: threshold x (least cost in the subtree of z's sibling) + ADD x (depth of that sibling - 2
  /// x depth of z's parent), or PathMinima::NONE. Under type 2 a sibling subtree can hold a
  /// recipient at cost target only where that key is at most threshold x target - ADD x (depth of
  /// the donor - threshold + 1), so a pick jumps over the rest of the path.
  struct Jumps {
    const std::vector<SpeciesNode*>* path = nullptr;
    const PathMinima* keys = nullptr;
  };

  explicit DistanceLevels(const DTLreconciliation& owner) : engine(owner) {}

  /// Lays out the arrays for the species tree (postOrder: every node after its subtree, kept by
  /// reference); false when they would take too much memory.
  bool prepare(const std::vector<SpeciesNode*>& postOrder, const DistanceBuckets& buckets);
  bool preparedFor(const DistanceBuckets& buckets, std::size_t nodes) const {
    return ready && buckets == config && offset.size() == nodes;
  }
  const DistanceBuckets& buckets() const { return config; }
  std::size_t levelsSize() const { return total; }
  int outWidth() const { return outSize; }
  /// Out arrays a root-to-leaf walk needs at once.
  std::size_t outStackSize() const { return static_cast<std::size_t>(maxPath) * outSize; }
  /// Nodes on the longest path from the root down.
  int longestPath() const { return maxPath; }
  /// The key of z on the path of a pick (see Jumps), from the least costs of the subtrees.
  int64_t jumpKey(SpeciesNode* z, const std::vector<int64_t>& lowest) const;
  /// Whether collects jump along heavy paths (type 2, extras that never fall).
  bool jumpsDown() const { return ready && config.type == 2 && config.add >= 0; }
  /// The heavy-path keys of every node, from x's current rows and levels.lowest.
  template <class C>
  void fillDown(GeneNodeRooted* x, Levels<C>& levels) const;
  /// The heavy-path key of z again, once x's cost at z and levels.lowest of its children are final.
  template <class C>
  void updateDown(GeneNodeRooted* x, SpeciesNode* z, Levels<C>& levels) const;
  /// Room for the heavy-path keys, none of them set yet.
  template <class C>
  void clearDown(Levels<C>& levels) const {
    levels.down.assign(2 * static_cast<std::size_t>(downSize), INT64_MAX);
  }
  std::size_t nodeCount() const { return offset.size(); }

  /// The level arrays of every node from x's current rows.
  template <class C>
  bool fillLevels(GeneNodeRooted* x, Levels<C>& levels) const;
  /// The level array of z from x's current cost at z and its children's level arrays.
  template <class C>
  bool fillLevelsAt(GeneNodeRooted* x, SpeciesNode* z, Levels<C>& levels) const;
  /// The best-out minimum and count of x at every species node (uncapped), and its out array (at
  /// outWidth() x index), for rows that do not change; levels from fillLevels.
  template <class C>
  bool fillBestOut(const Levels<C>& levels, Outs<C>& bestOut, Outs<C>& outs);
  /// The out array of z, a child of p, from p's out array and the level array of z's sibling
  /// (null when there is none).
  template <class C>
  bool stepOut(const MinCountOf<C>* parentOut, SpeciesNode* z, const MinCountOf<C>* siblingLevels,
               MinCountOf<C>* out) const;
  template <class C>
  void clearOut(MinCountOf<C>* out) const {
    for (int i = 0; i < outSize; ++i) out[i].clear();
  }
  template <class C>
  bool evaluateOut(const MinCountOf<C>* out, MinCountOf<C>& best) const;
  template <class C>
  const MinCountOf<C>* levelsOf(const Levels<C>& levels, const SpeciesNode* z) const {
    return levels.buckets.data() + offset[z->index];
  }

  /// The node unrelated to s that covers unit r (1-based) of the counts of the nodes whose cost
  /// with its extra is target, in position order; nullptr when there are fewer units.
  /// levelsFor(c) gives the level arrays that describe the subtree of c, a sibling of a node on the
  /// path from s to the root; outOf(z, k) the out array of z, the node k steps above s on it, and
  /// bestOut[z] its best-out minimum.
  /// Under type 1, far (when given) answers for the nodes at least THRESHOLD levels from s, which
  /// all pay ADD. Under type 2, jumps (when given and they describe the path of s) let the walk up
  /// skip the nodes whose sibling subtrees cannot reach the target.
  template <class C, class LevelsFor, class OutOf>
  SpeciesNode* pick(GeneNodeRooted* x, SpeciesNode* s, int64_t target, C r, LevelsFor levelsFor,
                    OutOf outOf, const Outs<C>& bestOut, FarRecipients* far, const Jumps& jumps);

 private:
  /// The least cost with its extra in a bucket array whose origin lies a0 levels from the donor.
  template <class C>
  int64_t cheapestFrom(const MinCountOf<C>* buckets, int n, int a0) const {
    int64_t cheapest = MinCountOf<C>::NONE;
    for (int i = 0; i < n; ++i) {
      if (buckets[i].min != MinCountOf<C>::NONE)
        cheapest = std::min(cheapest, buckets[i].min + config.extraAt(i, a0));
    }
    return cheapest;
  }
  template <class C>
  bool mergeShifted(MinCountOf<C>* into, const MinCountOf<C>* from, int fromSize, int shift) const;
  /// Adds the nodes of c's subtree (c at distance a0 from the donor) whose cost is target.
  template <class C>
  void collect(GeneNodeRooted* x, SpeciesNode* c, int a0, int64_t target, const Levels<C>& levels,
               FarRecipients* far);
  /// The pick among the nodes found and those gathered by far, in position order.
  template <class C>
  SpeciesNode* pickWithFar(int64_t target, C r, FarRecipients& far);
  template <class C>
  SpeciesNode* pickFound(C r);
  SpeciesNode* nodeAt(int position) const;
  template <class C>
  std::vector<std::pair<int, C>>& found();

  const DTLreconciliation& engine;
  const std::vector<SpeciesNode*>* order = nullptr;  ///< the post-order given to prepare()
  DistanceBuckets config;
  bool ready = false;
  std::vector<int> offset, size;
  std::vector<int> step;  ///< depth levels from the parent
  /// Heavy paths: every node's place in an order that keeps each heavy path together (top first),
  /// the place of the bottom of its path, its light child, and the node at each place.
  std::vector<int> heavyPlace, heavyEnd;
  std::vector<SpeciesNode*> lightChild, atHeavyPlace;
  int downSize = 1;  ///< first leaf of the trees of minima; a power of two
  /// The key of z: threshold x cost + ADD x depth, least over z itself and its light child's
  /// subtree; a recipient at cost target in there needs it no higher than the bound of the collect.
  int64_t downKey(GeneNodeRooted* x, SpeciesNode* z, const std::vector<int64_t>& lowest) const;
  /// The first place in lo..hi whose key is at most bound; -1 when there is none.
  long firstDown(const std::vector<int64_t>& down, long lo, long hi, int64_t bound) const;
  std::size_t total = 0;
  int outSize = 1;
  int maxPath = 1;
  std::vector<std::pair<SpeciesNode*, int>> walk;
  std::vector<std::pair<int, uint64_t>> found64;  ///< position, count
  std::vector<std::pair<int, Count>> foundBig;
};

template <class C, class LevelsFor, class OutOf>
SpeciesNode* DistanceLevels::pick(GeneNodeRooted* x, SpeciesNode* s, int64_t target, C r,
                                  LevelsFor levelsFor, OutOf outOf, const Outs<C>& bestOut,
                                  FarRecipients* far, const Jumps& jumps) {
  found<C>().clear();
  if (far && config.type == 1) {
    far->start(x, s);
  } else {
    far = nullptr;
  }
  // The jumps hold only for type 2 with extras that never fall, and only on the path of s.
  const bool jumping = config.type == 2 && config.add >= 0 && jumps.path && jumps.keys &&
                       !jumps.path->empty() && jumps.path->back() == s &&
                       jumps.keys->size() == jumps.path->size();
  const int64_t bound =
      int64_t{config.threshold} * target - int64_t{config.add} * (s->depth - config.threshold + 1);
  long place = jumping ? static_cast<long>(jumps.path->size()) - 1 : 0;
  int k = 0;
  int visits = 0;
  for (SpeciesNode* z = s; z->parent(); z = z->parent(), ++k, --place, ++visits) {
    if (jumping) {
      const long next = jumps.keys->lastAtMost(place, bound);
      // Place 0 is the root, beside which nothing lies.
      if (next < 1) break;
      k += static_cast<int>(place - next);
      place = next;
      z = (*jumps.path)[next];
    }
    // Everything beside z, seen from s, costs more than the target: nothing left above. With
    // extras that never fall with the distance, seen from z it costs no more; the exact test
    // costs a whole out array, so it is made only now and then.
    if (config.add >= 0 && bestOut[z->index].min > target) break;
    if ((jumping ? visits : k) % 16 == 0 &&
        cheapestFrom(outOf(z, k), outSize, s->depth - z->depth) > target)
      break;
    if (far && s->depth - z->depth >= config.threshold && far->addBeside(z)) break;
    SpeciesNode* f = z->parent();
    SpeciesNode* c = f->child(0) == z ? f->child(1) : f->child(0);
    if (c) collect(x, c, s->depth - f->depth + (c->depth - f->depth), target, levelsFor(c), far);
  }
  if (far && !far->empty()) return pickWithFar(target, r, *far);
  return pickFound(r);
}
