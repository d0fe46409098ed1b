#pragma once

#include "engine/DTLreconciliation.h"
#include "engine/EventCounts.h"
#include "report/ReconciliationWriter.h"

/// Counts the events of a sampled reconciliation, and adds up the distance extras of its transfers
/// and TL/TX events (losses are derived from the cost, and these extras are part of it).
class EventTally : public ReconciliationWriter {
 public:
  explicit EventTally(const DTLreconciliation& owner) : engine(owner) {}

  void leaf(GeneNodeRooted* g) override;
  void placement(GeneNodeRooted* g, SpeciesNode* s, const PlacementChoice& record) override;
  void lateral(GeneNodeRooted* g, SpeciesNode* s, SpeciesNode* recipient) override;

  const EventCounts& counts() const { return tally; }

 private:
  const DTLreconciliation& engine;
  EventCounts tally;
};
