#pragma once

#include <cstdint>
#include <vector>

#include "engine/Cost.h"

class DTLreconciliation;
class GeneNodeRooted;
class SpeciesNode;

/// The species nodes where a gene node's row is cheapest (position 0 left out), in position order.
/// Most best-out searches of a fixed transfer cost end at that cost, and their candidates are then
/// these nodes minus the few related to the donor, so a pick needs no index of the whole row.
class CheapestRecipients {
 public:
  /// Rows with more cheapest nodes than this are left to the index.
  static constexpr std::size_t MAX_NODES = 64;

  /// Reads x's row as it stands now.
  void build(const DTLreconciliation& engine, GeneNodeRooted* x);
  void drop() { gene = nullptr; }
  bool builtFor(const GeneNodeRooted* x) const { return gene != nullptr && gene == x; }

  /// Follows a change of x's row at s: one that reaches the least cost, or touches a cheapest
  /// node, leaves every later pick to the index.
  void changed(const DTLreconciliation& engine, const SpeciesNode* s);

  /// Whether a pick at cost target can be answered here: the row's least cost is target and few
  /// nodes reach it.
  bool answers(int64_t target) const { return usable && target == least; }
  /// The node unrelated to s that covers unit r (1-based) of the counts of the cheapest nodes
  /// unrelated to s, in position order; nullptr when they hold fewer units. Requires answers().
  SpeciesNode* pick(const DTLreconciliation& engine, const SpeciesNode* s, Count r) const;
  SpeciesNode* pick(const DTLreconciliation& engine, const SpeciesNode* s, uint64_t r) const;

  /// The few picks the cheapest nodes do not answer are scans of x's row as it stands (nodes
  /// unrelated to s at cost target, in position order), which is cheaper than keeping an index of
  /// the row up to date for them; past this many, the caller's index takes over.
  static constexpr int MAX_SCANS = 32;
  bool mayScan() const { return scans < MAX_SCANS; }
  SpeciesNode* scan(const DTLreconciliation& engine, const SpeciesNode* s, int64_t target, Count r);
  SpeciesNode* scan(const DTLreconciliation& engine, const SpeciesNode* s, int64_t target,
                    uint64_t r);

 private:
  template <class R>
  SpeciesNode* pickAmongCheapest(const DTLreconciliation& engine, const SpeciesNode* s, R r) const;
  template <class R>
  SpeciesNode* scanAll(const DTLreconciliation& engine, const SpeciesNode* s, int64_t target, R r);

  GeneNodeRooted* gene = nullptr;
  int scans = 0;
  bool usable = false;
  int64_t least = 0;
  std::vector<SpeciesNode*> cheapest;
};
