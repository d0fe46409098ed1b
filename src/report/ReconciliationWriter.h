#pragma once

#include "engine/GeneRows.h"

class GeneNodeRooted;
class SpeciesNode;

/// Receives what the walk of a sampled reconciliation meets, in report order: a gene node's subtree
/// before the gene node, and the subtree a TL/TX event leads to before the event.
class ReconciliationWriter {
 public:
  virtual ~ReconciliationWriter() = default;
  /// A gene leaf at its own species leaf.
  virtual void leaf(GeneNodeRooted* g) = 0;
  /// The event of the internal gene node g placed on s, as its choice record holds it.
  virtual void placement(GeneNodeRooted* g, SpeciesNode* s, const PlacementChoice& record) = 0;
  /// A TL (ordinary node) or TX (dummy leaf) event of g at s towards recipient.
  virtual void lateral(GeneNodeRooted* g, SpeciesNode* s, SpeciesNode* recipient) = 0;
};
