#pragma once

#include <cstdint>
#include <vector>

#include "engine/Cost.h"
#include "engine/MinCount.h"

/// A segment tree over the positions 0..m-1 of the species nodes list. Each position holds a cost
/// and a count, or nothing (absent); every tree node keeps the minimum of its range and the sum of
/// the counts that reach it. Answers the minimum and count of a range, and finds the position that
/// holds the r-th unit of count among the positions at a given cost, in position order.
/// C is the count type: 64-bit when the caller knows that no sum can overflow, Count otherwise.
template <class C>
class PositionIndex {
 public:
  /// Resizes to m positions, all absent.
  void reset(int m);
  /// Sets a position without updating the ranges above it; call rebuild() afterwards.
  void setLeafOnly(int p, int64_t cost, const C& count) {
    Node& leaf = tree[size + p];
    leaf.min = cost;
    leaf.count = count;
  }
  void rebuild();

  void set(int p, int64_t cost, const C& count);
  void setAbsent(int p);
  const C& countAt(int p) const { return tree[size + p].count; }

  /// Adds the positions lo..hi (inclusive) to min and count (ties add their counts).
  void query(int lo, int hi, int64_t& min, C& count) const;
  /// Among the positions lo..hi whose cost is target, in position order, the one that covers unit
  /// r of their cumulative counts (1-based). When the range holds fewer than r units, returns -1
  /// and lowers r by the number of units it holds.
  int select(int lo, int hi, int64_t target, C& r) const;

 private:
  void pull(int j);
  /// Recomputes the ranges above leaf p.
  void pullUp(int p);

  /// A range's minimum and the count that reaches it, side by side: a walk up or down the tree
  /// then reads one place per level, which matters once the index outgrows the caches.
  struct Node {
    int64_t min = MinCount::NONE;
    C count = 0;
  };

  int size = 1;  ///< first leaf; a power of two
  std::vector<Node> tree;
  C old;  ///< scratch of pullUp, kept so that its digits are reused
};

extern template class PositionIndex<uint64_t>;
extern template class PositionIndex<Count>;
