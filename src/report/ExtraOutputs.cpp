/*
 * Drives the optional outputs through a run: beginTree() hands out a recorder for one sampled
 * tree, endTree() renders what it recorded into strings, and addTree() writes these to the streams
 * and adds the tree to the totals. When holding is set, endTree() keeps the result for takeTree()
 * instead, which separates rendering from writing. The totals are complete only after the last
 * addTree(), so endRun() must come after it.
 */
#include "report/ExtraOutputs.h"

#include <sstream>

#include "report/SvgGeneTree.h"
#include "report/SvgSummary.h"

void ExtraOutputs::beginRun(const DTLreconciliation& engine) {
  if (to.recPhyloXml) {
    xml.emplace(*to.recPhyloXml);
    xml->begin(*engine.speciesTree);
  }
  if (to.events) {
    events.emplace(*to.events);
    events->header();
  }
  // The summary picture is drawn from the totals, so pictures need them even when neither table is
  // wanted.
  if (to.branches || to.transfers || to.pictures) {
    totals = std::make_unique<BranchTotals>(engine.speciesTree->nodes.size());
  }
}

ReconciliationWriter& ExtraOutputs::beginTree(const DTLreconciliation& engine, GeneNodeRooted* root,
                                              int position) {
  // The returned reference points into current, which endTree() gives up, so it must not be used
  // after that call.
  current = std::make_unique<SampledTree>(engine, root, position);
  return *current;
}

void ExtraOutputs::endTree(const DTLreconciliation& engine, int cost) {
  ExtraTree tree;
  tree.number = current->tree() + 1;
  if (to.recPhyloXml) {
    // Each format is rendered into a string of its own, so nothing reaches the shared stream until
    // addTree().
    std::ostringstream text;
    RecPhyloXmlWriter(text).tree(*current);
    tree.recPhyloXml = text.str();
  }
  if (to.nhx) {
    std::ostringstream text;
    NhxWriter(text).tree(*current);
    tree.nhx = text.str();
  }
  if (to.events) {
    std::ostringstream text;
    EventTable(text).tree(*current);
    tree.events = text.str();
  }
  // For a tree that gets no picture the costly drawing is skipped and the string stays empty.
  if (to.pictures && to.pictures->drawsPicture(tree.number)) {
    std::ostringstream text;
    const TreeFigures figures{tree.number, cost, engine.sampledEvents, engine.lossCount(cost)};
    SvgGeneTree(*current, *engine.speciesTree, figures).write(text);
    tree.picture = text.str();
  }
  // The sums need only the walk; it is kept only for them.
  if (to.branches || to.transfers || to.pictures) tree.sampled = std::move(current);
  current.reset();
  if (holding) {
    held = std::move(tree);
  } else {
    addTree(tree);
  }
}

ExtraTree ExtraOutputs::takeTree() { return std::move(held); }

void ExtraOutputs::addTree(ExtraTree& tree) {
  if (to.recPhyloXml) to.recPhyloXml->write(tree.recPhyloXml.data(), tree.recPhyloXml.size());
  if (to.nhx) to.nhx->write(tree.nhx.data(), tree.nhx.size());
  if (to.events) to.events->write(tree.events.data(), tree.events.size());
  // The walk is present only if endTree() kept it for the sums.
  if (totals && tree.sampled) totals->add(*tree.sampled);
  ++trees;
  // Every gene tree is offered, in input order, so the folder counts the trees it leaves out.
  if (to.pictures) {
    if (std::ostream* picture = to.pictures->treePicture(tree.number)) {
      picture->write(tree.picture.data(), tree.picture.size());
      to.pictures->treePictureDone();
    }
  }
  // The walk is no longer needed once summed, and freeing it here keeps memory from growing with
  // the number of trees.
  tree.sampled.reset();
}

void ExtraOutputs::endRun(const DTLreconciliation& engine) {
  if (xml) xml->end();
  if (totals && to.branches) totals->writeBranches(*to.branches, *engine.speciesTree);
  if (totals && to.transfers) totals->writeTransfers(*to.transfers, *engine.speciesTree);
  if (to.pictures) {
    // totals can be dereferenced without a check, because beginRun() creates it whenever pictures
    // are wanted.
    SvgSummary(*totals, *engine.speciesTree, trees).write(to.pictures->summaryPicture());
  }
  for (std::ostream* stream : {to.recPhyloXml, to.nhx, to.events, to.branches, to.transfers}) {
    if (stream) stream->flush();
  }
}
