#pragma once

#include <cstdint>
#include <vector>

#include "engine/Cost.h"
#include "engine/MinCount.h"
#include "engine/fast/PositionIndex.h"
#include "engine/fast/PositionRuns.h"

class DTLreconciliation;
class GeneNodeRooted;
class SpeciesNode;

/// The possible recipients of gene node x leaving a species node s sideways (fixed transfer cost):
/// x's cheaper cost and its count at every species node, by position in the species nodes list.
/// The nodes unrelated to s are the positions outside s's subtree runs, minus the ancestors of s;
/// those ancestors are masked out of the index, and the mask follows the node asked about, so a
/// post-order walk changes it only where the walk moves.
class RecipientIndex {
 public:
  RecipientIndex(const DTLreconciliation& owner, const PositionRuns& subtreeRuns)
      : engine(owner), runs(subtreeRuns) {}

  /// Reads x's costs and counts; the index then follows x's rows through refresh().
  void build(GeneNodeRooted* x);
  void drop() { gene = nullptr; }
  bool builtFor(const GeneNodeRooted* x) const { return gene != nullptr && gene == x; }

  /// Re-reads the cost and count of x at s after they changed.
  void refresh(SpeciesNode* s);
  /// Minimum and count over the nodes unrelated to s (position 0 excluded), uncapped.
  MinCount best(SpeciesNode* s);
  /// The unrelated node that covers unit r (1-based) of the cumulative counts of the unrelated
  /// nodes at cost target, in position order; nullptr when there are fewer units.
  SpeciesNode* pick(SpeciesNode* s, int64_t target, Count r);
  /// The units of count at cost target in the positions of within (sorted, disjoint runs of nodes
  /// unrelated to s, whose costs are all at least target) below p.
  Count unitsIn(SpeciesNode* s, const std::vector<PositionRuns::Run>& within, int64_t target,
                int p);
  /// The position of within that covers unit r of those counts, in position order.
  SpeciesNode* pickIn(SpeciesNode* s, const std::vector<PositionRuns::Run>& within, int64_t target,
                      Count r);

 private:
  /// Puts the engine's current cost and count of a present (unmasked) position into the index.
  void load(int p);
  void mask(int p);
  /// Rebuilds the index with full-width counts, once a sum might not fit in 64 bits.
  void switchToBig();
  void maskAncestorsOf(SpeciesNode* s);
  MinCount scanBest(SpeciesNode* s) const;
  SpeciesNode* scanPick(SpeciesNode* s, int64_t target, Count r) const;

  const DTLreconciliation& engine;
  const PositionRuns& runs;
  GeneNodeRooted* gene = nullptr;
  // Counts are 64-bit while the sum of all present counts fits (then every range sum does);
  // otherwise the full-width index takes over for the rest of this gene node.
  bool fits64 = true;
  uint64_t total = 0;  ///< sum of the present counts of the 64-bit index
  PositionIndex<uint64_t> index64;
  PositionIndex<Count> indexBig;
  std::vector<SpeciesNode*> masked;  ///< masked ancestors, a chain from the species root down
  std::vector<char> isMasked;        ///< by position
  std::vector<SpeciesNode*> pending;
  std::vector<PositionRuns::Run> ranges;
};
