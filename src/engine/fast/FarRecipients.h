#pragma once

#include <cstdint>
#include <vector>

#include "engine/Cost.h"
#include "engine/fast/PositionRuns.h"
#include "engine/fast/RecipientIndex.h"

class GeneNodeRooted;
class SpeciesNode;

/// Under transfer cost type 1 every recipient at least THRESHOLD levels from the donor pays the
/// same extra, so a pick among them is a pick of type 0 at a lower cost. This gathers their
/// positions, as the runs of whole subtrees and of everything beside a node on the donor's path,
/// and answers from the recipient index of the gene node.
class FarRecipients {
 public:
  FarRecipients(RecipientIndex& recipients, const PositionRuns& subtreeRuns)
      : index(recipients), runs(subtreeRuns) {}

  void start(GeneNodeRooted* x, SpeciesNode* donor);
  /// False (and nothing added) where the subtree spreads over too many runs.
  bool addSubtree(const SpeciesNode* c);
  bool addBeside(const SpeciesNode* z);
  bool empty() const { return within.empty(); }
  /// The units of count at base cost `cost` (no more than that of any gathered node) at the
  /// gathered positions below p.
  Count unitsBefore(int64_t cost, int p);
  /// The gathered node that covers unit r of those counts, in position order.
  SpeciesNode* pick(int64_t cost, const Count& r);

 private:
  void ready();

  RecipientIndex& index;
  const PositionRuns& runs;
  GeneNodeRooted* gene = nullptr;
  SpeciesNode* s = nullptr;
  bool sorted = false;
  std::vector<PositionRuns::Run> within, scratch;
};
