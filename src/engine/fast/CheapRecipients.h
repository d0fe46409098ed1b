#pragma once

#include <cstdint>
#include <vector>

#include "engine/Cost.h"
#include "engine/fast/DistanceBuckets.h"

class DTLreconciliation;
class GeneNodeRooted;
class LowestAncestors;
class SpeciesNode;

/// The species nodes where a gene node's row costs at most its least cost plus a band width
/// (position 0 left out), in position order. A transfer extra is never negative, so every
/// recipient of a best-out search whose minimum lies within the band is among these nodes; most
/// searches end there, and a pick then needs no index of the whole row. The band is 0 wide for a
/// fixed transfer cost and some extras wide for the distance-dependent costs.
class CheapRecipients {
 public:
  /// Rows with more nodes in the band than this are left to the index.
  static constexpr std::size_t MAX_NODES = 64;
  /// The widest band, in extras.
  static constexpr int MAX_LEVELS = 16;
  /// Distance extras that stop changing within this many levels are found by walking up.
  static constexpr int SHORT_WALK = 4;

  /// Reads x's row as it stands now; distanceDependent: the transfer cost type has extras.
  /// entries, when given, holds every index whose entry may differ from a fresh row's.
  void build(const DTLreconciliation& engine, GeneNodeRooted* x, bool distanceDependent,
             const std::vector<int>* entries = nullptr);
  void drop() { gene = nullptr; }
  /// The common ancestors the distance extras read (kept by reference), or none: then a walk up
  /// from the donor finds them.
  void useAncestors(const LowestAncestors* lowest) { ancestors = lowest; }
  bool builtFor(const GeneNodeRooted* x) const { return gene != nullptr && gene == x; }

  /// Follows a change of x's row at s: one that reaches into the band, or touches a node of it,
  /// leaves every later pick to the caller.
  void changed(const DTLreconciliation& engine, SpeciesNode* s);

  /// Whether a pick at cost target (a best-out minimum, extras included) can be answered here.
  bool answers(int64_t target) const { return usable && target <= least + width; }
  /// The node unrelated to s whose cost plus extra is target and that covers unit r (1-based) of
  /// the counts of those nodes, in position order; nullptr when they hold fewer units. Requires
  /// answers(target).
  SpeciesNode* pick(const DTLreconciliation& engine, SpeciesNode* s, int64_t target, Count r) const;
  SpeciesNode* pick(const DTLreconciliation& engine, SpeciesNode* s, int64_t target,
                    uint64_t r) const;

  /// The few fixed-cost picks the band does not answer are scans of x's row as it stands (nodes
  /// unrelated to s at cost target, in position order), which is cheaper than keeping an index of
  /// the row up to date for them; past this many, the caller's index takes over.
  static constexpr int MAX_SCANS = 32;
  bool mayScan() const { return scans < MAX_SCANS; }
  SpeciesNode* scan(const DTLreconciliation& engine, SpeciesNode* s, int64_t target, Count r);
  SpeciesNode* scan(const DTLreconciliation& engine, SpeciesNode* s, int64_t target, uint64_t r);

 private:
  struct Member {
    SpeciesNode* node;
    int cost;
  };
  template <class R>
  SpeciesNode* pickInBand(const DTLreconciliation& engine, SpeciesNode* s, int64_t target,
                          R r) const;
  /// The same with extraIs(y, need) telling whether the extra of y is need.
  template <class R, class ExtraIs>
  SpeciesNode* pickInBand(const DTLreconciliation& engine, SpeciesNode* s, int64_t target, R r,
                          ExtraIs extraIs) const;
  template <class R>
  SpeciesNode* scanAll(const DTLreconciliation& engine, SpeciesNode* s, int64_t target, R r);
  /// Into position order (a build reads the row by index).
  void sortBand();
  /// The width of a distance-dependent band and its members (bandOneExtra() gathers them, else
  /// they are gathered after), for type 1 and for type 2.
  template <class ForEach, class CostAt>
  int64_t bandOneExtra(const DTLreconciliation& engine, ForEach& forEach, CostAt& costAt);
  template <class ForEach, class CostAt>
  int64_t bandOfLevels(ForEach& forEach, CostAt& costAt) const;
  /// Whether the extra of a transfer from s to the unrelated y is need (at most the band's
  /// width), walking up from s until past farthestAway.
  bool walkedExtraIs(SpeciesNode* s, SpeciesNode* y, int64_t need) const;

  GeneNodeRooted* gene = nullptr;
  const LowestAncestors* ancestors = nullptr;
  int scans = 0;
  bool usable = false;
  bool distance = false;
  DistanceBuckets extras;  ///< the distance extras, for the ancestors' test
  int64_t least = 0;
  int64_t width = 0;
  /// The farthest distance whose extra lies within the band: type 1 pays one extra from the
  /// threshold on, type 2 one more every THRESHOLD levels.
  int farthestAway = 0;
  std::vector<Member> band;
};
