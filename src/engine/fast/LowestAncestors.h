#pragma once

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "engine/fast/DistanceBuckets.h"
#include "tree/SpeciesNode.h"

/// By index, each node's child with the larger subtree (the first of two equal ones), -1 at a
/// leaf; postOrder: every node after its subtree, indices 0..size-1.
std::vector<int> heavyChildren(const std::vector<SpeciesNode*>& postOrder);

/// Lowest common ancestors of species nodes in constant time. In the in-order sequence of the
/// tree (a node between its first and its second child's subtree), the common ancestor of two
/// nodes is the shallowest node between them, so a query is a range minimum: inside a block of 64
/// places from a stack of suffix minima kept as a bit mask, across blocks from a sparse table over
/// the blocks' minima. O(m) memory.
class LowestAncestors {
 public:
  /// postOrder: every node of the species tree after its subtree, indices 0..size-1.
  void prepare(const std::vector<SpeciesNode*>& postOrder);
  bool prepared() const { return !byPlace.empty(); }
  SpeciesNode* of(SpeciesNode* a, SpeciesNode* b) const;
  /// The transfer distance of two unrelated nodes: depth levels up from a to their common
  /// ancestor and down to b.
  int distance(SpeciesNode* a, SpeciesNode* b) const {
    const SpeciesNode* f = of(a, b);
    return (a->depth - f->depth) + (b->depth - f->depth);
  }

  /// Readies closer() for distances up to levels (at most NEAR); depth levels must be set.
  static constexpr int NEAR = 32;
  void prepareNear(const std::vector<SpeciesNode*>& postOrder, int levels);
  /// Whether the transfer distance of two unrelated nodes is less than L. It is exactly when
  /// their common ancestor lies at depth D = (depth(a) + depth(b) - L) / 2 + 1 or deeper: when the
  /// topmost ancestor of a at that depth or deeper contains b. For distances up to the prepared
  /// levels that ancestor lies fewer levels above a and comes from a table (a's row: callers that
  /// ask about a few nodes against many pass those few as a); the common ancestor answers the
  /// others.
  bool closer(SpeciesNode* a, SpeciesNode* b, int64_t L) const {
    // No distance is shorter than the difference of the depths.
    if (std::abs(a->depth - b->depth) >= L) return false;
    // Nor longer than the sum of the depths.
    const int64_t sum = int64_t{a->depth} + b->depth - L;
    if (sum < 0) return true;
    if (L > nearLevels) return distance(a, b) < L;
    // Within L of a's depth, b puts that ancestor 0 to L - 1 levels above a: in the table.
    const int64_t k = a->depth - (sum / 2 + 1);
    const Span& top = near[static_cast<std::size_t>(a->index) * nearLevels + k];
    return top.first <= b->inOrder && b->inOrder <= top.last;
  }
  /// Whether the distance extra of a transfer between two unrelated nodes is need or less: one
  /// closer() for the distance that bounds it.
  bool extraAtMost(const DistanceBuckets& extras, SpeciesNode* a, SpeciesNode* b,
                   int64_t need) const {
    const int64_t T = extras.threshold, add = extras.add;
    if (add <= 0 || (extras.type != 1 && extras.type != 2)) {
      return extras.extraOf(distance(a, b)) <= need;
    }
    if (need < 0) return false;
    if (extras.type == 1) return need >= add || closer(a, b, T);
    // Type 2 pays q ADD from q T levels on.
    return closer(a, b, (need / add + 1) * T);
  }
  /// Whether the distance extra of a transfer between two unrelated nodes is need: from closer()
  /// for the one or two distances that bound it, which costs less than the distance where the
  /// table tells them.
  bool extraIs(const DistanceBuckets& extras, SpeciesNode* a, SpeciesNode* b, int64_t need) const {
    const int64_t T = extras.threshold, add = extras.add;
    if (add == 0 || (extras.type != 1 && extras.type != 2)) {
      return need == extras.extraOf(distance(a, b));
    }
    if (extras.type == 1) {
      if (need != 0 && need != add) return false;
      return closer(a, b, T) == (need == 0);
    }
    // Type 2 pays q ADD from q T levels on.
    const int64_t q = need / add, next = (q + 1) * T;
    if (need % add != 0 || q < 0) return false;
    if (next > nearLevels) {
      return std::abs(a->depth - b->depth) < next && need == extras.extraOf(distance(a, b));
    }
    return closer(a, b, next) && (q == 0 || !closer(a, b, q * T));
  }

 private:
  static constexpr unsigned BLOCK = 64;
  /// The place of the shallowest node among places lo..hi of one block.
  unsigned lowestInBlock(unsigned lo, unsigned hi) const {
    const uint64_t below = suffixMinima[hi] & (~uint64_t{0} << (lo % BLOCK));
    return lo - lo % BLOCK + static_cast<unsigned>(__builtin_ctzll(below));
  }
  unsigned shallower(unsigned p, unsigned q) const { return edges[p] <= edges[q] ? p : q; }

  std::vector<SpeciesNode*> byPlace;  ///< the in-order sequence
  std::vector<unsigned> placeOf;      ///< by index: the node's place in it
  /// By place: edges down from the root (not depth levels: a parsed node shares its level with
  /// the additional node above it).
  std::vector<int> edges;
  /// By place p: the places of p's block up to p that are shallower than every later one up to p.
  std::vector<uint64_t> suffixMinima;
  /// At levelStart[k] + b: the shallowest place of blocks b..b+2^k-1.
  std::vector<unsigned> blockLowest;
  std::vector<unsigned> levelStart;
  /// The in-order numbers of a subtree.
  struct Span {
    int first, last;
  };
  /// At index x nearLevels + k: the subtree of node x's topmost ancestor at most k depth levels
  /// above it (x itself included).
  std::vector<Span> near;
  int nearLevels = 0;
};
