#pragma once

#include <algorithm>
#include <cstdint>

/// The distance extra of transfer cost types 1 and 2 for sets of species nodes kept as arrays of
/// buckets by their level b below an origin, so that a bucket's members always pay the same extra
/// seen from any donor further up. Type 1 keeps the levels 0..T-1 apart and lumps the deeper ones
/// (they pay ADD from any origin). Type 2 keeps the T residues of b, with each member's ADD x (b /
/// T) folded into its cost; the rest of its extra then depends on the residue only.
struct DistanceBuckets {
  /// Types 1 and 2 with a positive threshold; anything else goes to the scans.
  static bool covers(int type, int threshold) { return (type == 1 || type == 2) && threshold >= 1; }

  void configure(int transferType, int transferThreshold, int transferAdd) {
    type = transferType;
    threshold = transferThreshold;
    add = transferAdd;
    width = type == 1 ? threshold + 1 : threshold;
  }
  bool operator==(const DistanceBuckets& o) const {
    return type == o.type && threshold == o.threshold && add == o.add;
  }

  /// The bucket of a member of bucket i one level further from the origin; carry receives what
  /// its folded cost grows by.
  int up(int i, int64_t& carry) const {
    carry = 0;
    if (type == 1) return std::min(i + 1, threshold);
    if (i + 1 < threshold) return i + 1;
    carry = add;
    return 0;
  }
  /// What the members of bucket i pay on top of their folded cost when the donor lies a0 levels
  /// above the origin.
  int64_t extraAt(int i, int a0) const {
    if (type == 1) return a0 + i >= threshold ? add : 0;
    return int64_t{add} * (a0 / threshold + (a0 % threshold + i >= threshold ? 1 : 0));
  }
  /// The same for every bucket at once: buckets below cut pay base, the others base + ADD.
  void extrasAt(int a0, int& cut, int64_t& base) const {
    if (type == 1) {
      base = 0;
      cut = std::max(threshold - a0, 0);
      return;
    }
    base = int64_t{add} * (a0 / threshold);
    cut = threshold - a0 % threshold;
  }
  /// The extra of one node at distance d, as the transfer cost type defines it.
  int64_t extraOf(int d) const {
    if (type == 1) return d >= threshold ? add : 0;
    return int64_t{d / threshold} * add;
  }

  int type = 1;
  int threshold = 1;
  int add = 0;
  int width = 2;  ///< buckets of a full array
};
