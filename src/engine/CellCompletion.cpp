#include "base/Fatal.h"
#include "engine/DTLreconciliation.h"
#include "engine/DeferredChoices.h"
#include "engine/DrawPlan.h"
#include "engine/PickWeighted.h"
#include "engine/PlacementOf.h"

void DTLreconciliation::finishCell(GeneNodeRooted* g, SpeciesNode* s) {
  if (candidates.empty()) {
    failOnStandardOutput("ERROR!! Empty Queue.");
  }
  Count total = 0;
  for (const datarand& alternative : candidates) total += alternative.count;
  PlacementChoice choice;
  // A cell without any optimal reconciliation draws nothing and records no event.
  if (total > 0 && !countOnly) {
    if (plan) {
      planCell(g, s, total);
    } else {
      std::size_t picked = pickWeighted(*this, candidates, total, g->treeNumber);
      choice = drawnChoice(g, s, candidates[picked].eventType, candidates[picked].variant);
    }
  }
  CostRow& row = *costRows[g->index];
  row.count[s->index] = total;
  row.placed[s->index] = bestCost;
  if (!plan && !countOnly) choiceTable[g->index].setPlacement(s->index, choice);
}

void DTLreconciliation::planCell(GeneNodeRooted* g, SpeciesNode* s, const Count& total) {
  if (planned) keepAlternatives(*planned, cellTag(g, s, false) / 2, candidates);
  // A total of 1 leaves one alternative of count 1, whose tracks have one candidate each: no draw
  // takes a generator word.
  if (total == 1) return;
  plan->beginCell(total, cellTag(g, s, false));
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    if (candidates[i].count == 0) continue;
    const TrackRanges& tracks = candidateTracks[i];
    plan->option(candidates[i].count, tracks.range, tracks.n);
  }
  plan->endCell();
}

PlacementChoice DTLreconciliation::drawnChoice(GeneNodeRooted* g, SpeciesNode* s, int8_t eventType,
                                               int variant) {
  // Each track search draws once, after the cell's own draw.
  auto in = [&](GeneNodeRooted* x, SpeciesNode* z) {
    return searches->getBestInTrack(x, z)->index;
  };
  auto out = [&](GeneNodeRooted* x, SpeciesNode* z) {
    return searches->getBestOutTrack(x, z)->index;
  };
  return placementOf(g, s, eventType, variant, in, out);
}
