#pragma once

#include <cstdint>
#include <vector>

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
};
