#pragma once

#include <cstdint>
#include <limits>

#include "engine/Cost.h"

/// The minimum of a set of costs and the sum of the counts of the members that reach it. Costs are
/// 64-bit so that loss terms over many levels never wrap; `NONE` stands for the empty set.
struct MinCount {
  static constexpr int64_t NONE = std::numeric_limits<int64_t>::max();

  int64_t min = NONE;
  Count count;

  void clear() {
    min = NONE;
    count = 0;
  }
  void offer(int64_t cost, const Count& k) {
    if (cost < min) {
      min = cost;
      count = k;
    } else if (cost == min) {
      count += k;
    }
  }
  /// Offers every member of other with its cost raised by shift.
  void offer(const MinCount& other, int64_t shift = 0) {
    if (other.min != NONE) offer(other.min + shift, other.count);
  }
};

// A scan whose running minimum starts at INF lets a cost above INF neither win nor tie, and a cost
// of exactly INF tie; these two give the scan's result from the uncapped minimum.
inline int cappedCost(const MinCount& mc) { return mc.min < INF ? static_cast<int>(mc.min) : INF; }
inline Count cappedCount(const MinCount& mc) { return mc.min <= INF ? mc.count : Count(0); }
