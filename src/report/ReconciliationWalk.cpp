#include "report/ReconciliationWalk.h"

namespace {

/// How to visit child c that record (of its parent on s) sends to species node t. A duplication
/// that keeps c on s itself paid for c placed there, so where a strictly cheaper TL/TX exists at
/// (c, s) the walk must not take it.
int childFromParent(const DTLreconciliation& engine, const PlacementChoice& record, int t,
                    GeneNodeRooted* c, SpeciesNode* s) {
  bool keptOnS = record.event == EVENT_DUPLICATION && t == s->index;
  return keptOnS && engine.lateralChoice(c, s).strictlyCheaper ? 0 : 1;
}

/// Whether g, sent from s to r by a TL/TX event, passes r through a further TL/TX event. The cost
/// of s counted the lateral cost of r only if r was finished before s in the species post-order
/// (for unrelated nodes: r lies left of s); a strictly cheaper TL/TX that r got later was not paid
/// for. Following only such links also keeps every chain finite, whatever the costs.
bool lateralChainContinues(const DTLreconciliation& engine, GeneNodeRooted* g, SpeciesNode* s,
                           SpeciesNode* r) {
  return engine.lateralChoice(g, r).strictlyCheaper && r->inOrder < s->inOrder;
}

}  // namespace

void walkReconciliation(const DTLreconciliation& engine, ReconciliationWriter& writer,
                        SpeciesNode* s, GeneNodeRooted* g, int fromParent) {
  if (fromParent == 1) {
    const LateralChoice& d = engine.lateralChoice(g, s);
    if (d.dummyFlag == 1) {
      SpeciesNode* r = engine.speciesAt(d.recipient);
      walkReconciliation(engine, writer, r, g, lateralChainContinues(engine, g, s, r) ? 1 : 0);
      writer.lateral(g, s, r);
      return;
    }
  }
  if (g->isLeaf()) {
    writer.leaf(g);
    return;
  }
  const PlacementChoice& record = engine.placementChoice(g, s);
  // A recorded optimum only ever leads to cells that made a choice.
  if (record.event == EVENT_NONE) failNoReconciliation(g->treeNumber);
  GeneNodeRooted* a = g->child(0);
  GeneNodeRooted* b = g->child(1);
  walkReconciliation(engine, writer, engine.speciesAt(record.leftSpecies), a,
                     childFromParent(engine, record, record.leftSpecies, a, s));
  walkReconciliation(engine, writer, engine.speciesAt(record.rightSpecies), b,
                     childFromParent(engine, record, record.rightSpecies, b, s));
  writer.placement(g, s, record);
}
