#pragma once

#include <initializer_list>
#include <vector>

#include "report/ReconciliationWriter.h"

/// Hands everything the one walk meets to several writers, in the order they were given, so that
/// every output describes the same sampled reconciliation.
class WriterFanOut : public ReconciliationWriter {
 public:
  WriterFanOut(std::initializer_list<ReconciliationWriter*> list) : writers(list) {}
  void add(ReconciliationWriter* writer) { writers.push_back(writer); }

  void leaf(GeneNodeRooted* g) override {
    for (ReconciliationWriter* w : writers) w->leaf(g);
  }
  void placement(GeneNodeRooted* g, SpeciesNode* s, const PlacementChoice& record) override {
    for (ReconciliationWriter* w : writers) w->placement(g, s, record);
  }
  void lateral(GeneNodeRooted* g, SpeciesNode* s, SpeciesNode* recipient) override {
    for (ReconciliationWriter* w : writers) w->lateral(g, s, recipient);
  }

 private:
  std::vector<ReconciliationWriter*> writers;
};
