#pragma once

#include <string>
#include <vector>

#include "engine/DTLreconciliation.h"
#include "report/ReconciliationWriter.h"

/// The species node an event is located at when only the parsed species tree is shown: an event at
/// an additional node or a dummy leaf, both on the branch above a parsed node v, is located at v.
SpeciesNode* parsedLocation(SpeciesNode* s);
/// True for an additional node or a dummy leaf: the event sits on the branch above its location.
inline bool onBranch(const SpeciesNode* s) { return s->isAdditional || s->isDummyLeaf; }
/// The parsed root of the species tree (below the additional node at the top, if any).
SpeciesNode* parsedRoot(SpeciesNode* root);
/// Child i of a parsed node in the parsed tree, seen through the additional node above it.
SpeciesNode* parsedChild(SpeciesNode* v, int i);
/// A gene node's name as the report prints it: the leaf label, or mK for inner node K.
std::string geneNodeName(GeneNodeRooted* g);
/// The name of a gene node's own event: leaf (EVENT_NONE), speciation, duplication or transfer.
const char* eventName(int8_t event);

/// A gene lineage passing species node `at` on its way down, its copy on the `lost` side being
/// lost there (one loss of the cost).
struct LossPass {
  SpeciesNode* at = nullptr;
  SpeciesNode* lost = nullptr;
};

/// A TL (from an ordinary node) or TX (from a dummy leaf) event.
struct LateralStep {
  SpeciesNode* from = nullptr;
  SpeciesNode* to = nullptr;
  bool isTX() const { return from->isDummyLeaf; }
};

/// What the sampled reconciliation does with one gene node, in the order things happen to it: its
/// lineage arrives (by a transfer, or down from its parent's species passing `passes`), leaves
/// sideways through `laterals`, and ends in the node's own event at `species`.
struct SampledNode {
  GeneNodeRooted* gene = nullptr;
  int8_t event = EVENT_NONE;  ///< EVENT_NONE for a gene leaf
  SpeciesNode* species = nullptr;
  SpeciesNode* recipient = nullptr;  ///< of a transfer
  bool arrivedByTransfer = false;  ///< the lineage starts at the recipient of its parent's transfer
  SpeciesNode* arrival = nullptr;  ///< where the parent's event sent it (the gene root: nullptr)
  std::vector<LossPass> passes;
  std::vector<LateralStep> laterals;
};

/// Records what the one walk of a sampled reconciliation meets, and derives from the recorded
/// choices where every lineage passes species nodes with a loss (as it meets each parent, whose
/// children the walk has already met). It reads no table of the engine,
/// only its species list, so every output built on it describes exactly the walked reconciliation.
class SampledTree : public ReconciliationWriter {
 public:
  SampledTree(const DTLreconciliation& owner, GeneNodeRooted* geneRoot, int treeIndex);

  void leaf(GeneNodeRooted* g) override;
  void placement(GeneNodeRooted* g, SpeciesNode* s, const PlacementChoice& record) override;
  void lateral(GeneNodeRooted* g, SpeciesNode* s, SpeciesNode* recipient) override;

  const SampledNode& at(const GeneNodeRooted* g) const { return nodes[g->index]; }
  GeneNodeRooted* root() const { return geneRoot; }
  /// 0-based position of the gene tree in the input.
  int tree() const { return treeIndex; }
  /// Gene nodes in the order the walk met their own events (children before parents).
  const std::vector<GeneNodeRooted*>& walkOrder() const { return order; }
  int lossCount() const;

 private:
  void sendChild(GeneNodeRooted* c, SpeciesNode* s, SpeciesNode* t, int8_t event);
  /// Appends the passes of a lineage descending from z to t (t in z's subtree).
  static void descend(SpeciesNode* z, SpeciesNode* t, std::vector<LossPass>& passes);

  const DTLreconciliation& engine;
  GeneNodeRooted* geneRoot;
  int treeIndex;
  std::vector<SampledNode> nodes;
  std::vector<GeneNodeRooted*> order;
};
