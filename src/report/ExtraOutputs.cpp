#include "report/ExtraOutputs.h"

#include "report/SvgGeneTree.h"
#include "report/SvgSummary.h"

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
  if (to.branches || to.transfers || to.pictures) {
    totals = std::make_unique<BranchTotals>(engine.speciesTree->nodes.size());
  }
}

ReconciliationWriter& ExtraOutputs::beginTree(const DTLreconciliation& engine, GeneNodeRooted* root,
                                              int position) {
  current = std::make_unique<SampledTree>(engine, root, position);
  return *current;
}

void ExtraOutputs::endTree(const DTLreconciliation& engine, int cost) {
  if (xml) xml->tree(*current);
  if (nhx) nhx->tree(*current);
  if (events) events->tree(*current);
  if (totals) totals->add(*current);
  ++trees;
  if (to.pictures) {
    if (std::ostream* picture = to.pictures->treePicture(current->tree() + 1)) {
      const TreeFigures figures{current->tree() + 1, cost, engine.sampledEvents,
                                engine.lossCount(cost)};
      SvgGeneTree(*current, *engine.speciesTree, figures).write(*picture);
      to.pictures->treePictureDone();
    }
  }
  current.reset();
}

void ExtraOutputs::endRun(const DTLreconciliation& engine) {
  if (xml) xml->end();
  if (totals && to.branches) totals->writeBranches(*to.branches, *engine.speciesTree);
  if (totals && to.transfers) totals->writeTransfers(*to.transfers, *engine.speciesTree);
  if (to.pictures) {
    SvgSummary(*totals, *engine.speciesTree, trees).write(to.pictures->summaryPicture());
  }
  for (std::ostream* stream : {to.recPhyloXml, to.nhx, to.events, to.branches, to.transfers}) {
    if (stream) stream->flush();
  }
}
