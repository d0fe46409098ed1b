#pragma once

#include <ostream>
#include <string>

#include "engine/DTLreconciliation.h"
#include "report/ReconciliationWriter.h"

/// Writes one line per gene node and per TL/TX event of a sampled reconciliation (each line begins
/// with a line end).
class TextReport : public ReconciliationWriter {
 public:
  TextReport(const DTLreconciliation& owner, std::ostream& stream) : engine(owner), out(stream) {}

  void leaf(GeneNodeRooted* g) override;
  void placement(GeneNodeRooted* g, SpeciesNode* s, const PlacementChoice& record) override;
  void lateral(GeneNodeRooted* g, SpeciesNode* s, SpeciesNode* recipient) override;

  /// What follows a species node's name: its parent for an additional node, the parent of its
  /// additional node for a dummy leaf, nothing for an ordinary node.
  static std::string parentPart(SpeciesNode* s);

 private:
  const DTLreconciliation& engine;
  std::ostream& out;
};
