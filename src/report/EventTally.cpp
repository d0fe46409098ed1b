#include "report/EventTally.h"

#include "engine/TransferDistance.h"

void EventTally::leaf(GeneNodeRooted*) {}

void EventTally::placement(GeneNodeRooted*, SpeciesNode* s, const PlacementChoice& record) {
  if (record.event == EVENT_DUPLICATION) {
    ++engine.duplicationCount;
  } else if (record.event == EVENT_TRANSFER) {
    ++engine.transferCount;
    engine.transferExtraCost += transferExtra(s, engine.speciesAt(record.recipient)).value_or(0);
  }
}

void EventTally::lateral(GeneNodeRooted*, SpeciesNode* s, SpeciesNode* recipient) {
  if (s->isDummyLeaf) {
    ++engine.txCount;
  } else {
    ++engine.tlCount;
  }
  engine.transferExtraCost += transferExtra(s, recipient).value_or(0);
}
