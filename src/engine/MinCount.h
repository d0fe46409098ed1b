#pragma once

#include <cstdint>
#include <limits>

#include "engine/Cost.h"

/// Adds b to a; false when a 64-bit sum overflows (a is then unusable). Count sums never fail.
inline bool addCount(Count& a, const Count& b) {
  a += b;
  return true;
}
inline bool addCount(uint64_t& a, uint64_t b) { return !__builtin_add_overflow(a, b, &a); }

/// Reads a count as C; false when it does not fit.
inline bool readCount(const Count& c, Count& out) {
  out = c;
  return true;
}
inline bool readCount(const Count& c, uint64_t& out) { return fitsIn64(c, out); }
/// A 64-bit count read as one: no detour through Count.
inline bool readCount(uint64_t c, uint64_t& out) {
  out = c;
  return true;
}

/// The minimum of a set of costs and the sum of the counts of the members that reach it. Costs are
/// 64-bit so that loss terms over many levels never wrap; `NONE` stands for the empty set. Counts
/// are Count, or 64-bit where the caller falls back to Count once a sum overflows (offer() false).
template <class C>
struct MinCountOf {
  static constexpr int64_t NONE = std::numeric_limits<int64_t>::max();

  int64_t min = NONE;
  C count = 0;

  void clear() {
    min = NONE;
    count = 0;
  }
  bool offer(int64_t cost, const C& k) {
    if (cost < min) {
      min = cost;
      count = k;
    } else if (cost == min) {
      return addCount(count, k);
    }
    return true;
  }
  /// Offers every member of other with its cost raised by shift.
  bool offer(const MinCountOf& other, int64_t shift = 0) {
    return other.min == NONE || offer(other.min + shift, other.count);
  }
  /// The same as assigning other, field by field: right after other's fields were stored one by
  /// one (offer()), a load of both at once would wait for those stores to reach the cache.
  void copyFields(const MinCountOf& other) {
    min = other.min;
    count = other.count;
  }
};

using MinCount = MinCountOf<Count>;
using MinCount64 = MinCountOf<uint64_t>;

// A scan whose running minimum starts at INF lets a cost above INF neither win nor tie, and a cost
// of exactly INF tie; these two give the scan's result from the uncapped minimum.
template <class C>
int cappedCost(const MinCountOf<C>& mc) {
  return mc.min < INF ? static_cast<int>(mc.min) : INF;
}
template <class C>
Count cappedCount(const MinCountOf<C>& mc) {
  return mc.min <= INF ? Count(mc.count) : Count(0);
}
