#pragma once

#include <cstdint>
#include <vector>

#include "engine/Cost.h"
#include "engine/FastMinCount.h"

/// A segment tree over the positions 0..m-1 of the species nodes list. Each position holds a cost
/// and a count, or nothing (absent); every tree node keeps the minimum of its range and the sum of
/// the counts that reach it. Answers the minimum and count of a range, and finds the position that
/// holds the r-th unit of count among the positions at a given cost, in position order.
class PositionIndex {
 public:
  /// Resizes to m positions, all absent.
  void reset(int m);
  /// Sets a position without updating the ranges above it; call rebuild() afterwards.
  void setLeafOnly(int p, int64_t cost, const Count& count);
  void rebuild();

  void set(int p, int64_t cost, const Count& count);
  void setAbsent(int p);

  /// Adds the positions lo..hi (inclusive) to into.
  void query(int lo, int hi, MinCount& into) const;
  /// Among the positions lo..hi whose cost is target, in position order, the one that covers unit
  /// r of their cumulative counts (1-based). When the range holds fewer than r units, returns -1
  /// and lowers r by the number of units it holds.
  int select(int lo, int hi, int64_t target, Count& r) const;

  int positions() const { return m; }

 private:
  void pull(int j);
  /// The canonical nodes of lo..hi, left to right, into `ordered`.
  void cover(int lo, int hi) const;

  int m = 0;
  int size = 1;  ///< first leaf; a power of two
  std::vector<int64_t> mins;
  std::vector<Count> counts;
  // Scratch of cover(), kept to avoid an allocation per call.
  mutable std::vector<int> left, right, ordered;
};
