#pragma once

// The engine fixture with choice records written by hand, and a writer that records what the walk
// of a sampled reconciliation meets.

#include <string>
#include <vector>

#include "report/ReconciliationWriter.h"
#include "support/EngineFixture.h"

class ReportTest : public EngineTest {
 protected:
  void place(GeneNodeRooted* g, const char* s, const PlacementChoice& record) {
    engine.choiceTable[g->index].setPlacement(species(s)->index, record);
  }
  /// Marks a TL/TX event of g at s towards recipient.
  void lateralEvent(GeneNodeRooted* g, const char* s, const char* recipient, bool strictly) {
    LateralChoice d;
    d.recipient = species(recipient)->index;
    d.dummyFlag = 1;
    d.strictlyCheaper = strictly ? 1 : 0;
    engine.choiceTable[g->index].setLateral(species(s)->index, d);
  }
  PlacementChoice record(int8_t event, const char* left, const char* right,
                         const char* recipient = nullptr) {
    PlacementChoice r;
    r.event = event;
    r.leftSpecies = species(left)->index;
    r.rightSpecies = species(right)->index;
    // A transfer's recipient is the place of the child it sends.
    if (recipient) {
      const int to = species(recipient)->index;
      EXPECT_TRUE(to == r.leftSpecies || to == r.rightSpecies) << "a recipient is a child's place";
      r.sentChild = to == r.rightSpecies ? 1 : 0;
    }
    return r;
  }
};

/// Writes one short entry per thing the walk meets.
class RecordingWriter : public ReconciliationWriter {
 public:
  void leaf(GeneNodeRooted* g) override { seen.push_back("leaf " + nameOf(g)); }
  void placement(GeneNodeRooted* g, SpeciesNode* s, const PlacementChoice& record) override {
    seen.push_back("event " + std::to_string(record.event) + " of m" +
                   std::to_string(g->index + 1) + " on " + nameOf(s));
  }
  void lateral(GeneNodeRooted* g, SpeciesNode* s, SpeciesNode* recipient) override {
    std::string who = g->isLeaf() ? nameOf(g) : "m" + std::to_string(g->index + 1);
    seen.push_back("lateral " + who + " on " + nameOf(s) + " to " + nameOf(recipient));
  }
  std::vector<std::string> seen;
};
