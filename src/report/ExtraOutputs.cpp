#include "report/ExtraOutputs.h"

void ExtraOutputs::beginRun(const DTLreconciliation& engine) {
  if (to.recPhyloXml) {
    xml.emplace(*to.recPhyloXml);
    xml->begin(*engine.speciesTree);
  }
  if (to.nhx) nhx.emplace(*to.nhx);
  if (to.events) {
    events.emplace(*to.events);
    events->header();
  }
  if (to.branches || to.transfers) {
    totals = std::make_unique<BranchTotals>(engine.speciesTree->nodes.size());
  }
}

ReconciliationWriter& ExtraOutputs::beginTree(const DTLreconciliation& engine, GeneNodeRooted* root,
                                              int position) {
  current = std::make_unique<SampledTree>(engine, root, position);
  return *current;
}

void ExtraOutputs::endTree() {
  if (xml) xml->tree(*current);
  if (nhx) nhx->tree(*current);
  if (events) events->tree(*current);
  if (totals) totals->add(*current);
  current.reset();
}

void ExtraOutputs::endRun(const DTLreconciliation& engine) {
  if (xml) xml->end();
  if (totals && to.branches) totals->writeBranches(*to.branches, *engine.speciesTree);
  if (totals && to.transfers) totals->writeTransfers(*to.transfers, *engine.speciesTree);
  for (std::ostream* stream : {to.recPhyloXml, to.nhx, to.events, to.branches, to.transfers}) {
    if (stream) stream->flush();
  }
}
