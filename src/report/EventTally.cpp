/*
 * Counts duplications, transfers and lateral steps as the writer callbacks report them; other
 * placements and gene leaves change nothing.
 */
#include "report/EventTally.h"

#include "engine/TransferDistance.h"

void EventTally::leaf(GeneNodeRooted*) {}

void EventTally::placement(GeneNodeRooted*, SpeciesNode* s, const PlacementChoice& record) {
  if (record.event == EVENT_DUPLICATION) {
    ++tally.duplications;
  } else if (record.event == EVENT_TRANSFER) {
    ++tally.transfers;
    tally.transferExtraCost += transferExtra(s, engine.speciesAt(record.recipient())).value_or(0);
  }
}

void EventTally::lateral(GeneNodeRooted*, SpeciesNode* s, SpeciesNode* recipient) {
  // The donor alone decides the kind: a step that leaves a dummy leaf is a TX.
  if (s->isDummyLeaf) {
    ++tally.tx;
  } else {
    ++tally.tl;
  }
  tally.transferExtraCost += transferExtra(s, recipient).value_or(0);
}
