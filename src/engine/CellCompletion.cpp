#include "base/Fatal.h"
#include "engine/DTLreconciliation.h"
#include "engine/DrawPlan.h"
#include "engine/PickWeighted.h"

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
      planCell(total);
    } else {
      std::size_t picked = pickWeighted(*this, candidates, total, g->treeNumber);
      choice = drawnChoice(g, s, candidates[picked]);
    }
  }
  CostRow& row = *costRows[g->index];
  row.count[s->index] = total;
  row.placed[s->index] = bestCost;
  if (!plan && !countOnly) choiceTable[g->index].placement[s->index] = choice;
}

void DTLreconciliation::planCell(const Count& total) {
  // A total of 1 leaves one alternative of count 1, whose tracks have one candidate each: no draw
  // takes a generator word.
  if (total == 1) return;
  plan->beginCell(total);
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    if (candidates[i].count == 0) continue;
    const TrackRanges& tracks = candidateTracks[i];
    plan->option(candidates[i].count, tracks.range, tracks.n);
  }
  plan->endCell();
}

PlacementChoice DTLreconciliation::drawnChoice(GeneNodeRooted* g, SpeciesNode* s,
                                               const datarand& picked) {
  GeneNodeRooted* a = g->child(0);
  GeneNodeRooted* b = g->child(1);
  SpeciesNode* L = s->child(0);
  SpeciesNode* R = s->child(1);
  // Each track search draws once; they run in this order, after the cell's own draw.
  auto in = [&](GeneNodeRooted* x, SpeciesNode* z) {
    return searches->getBestInTrack(x, z)->index;
  };
  auto out = [&](GeneNodeRooted* x, SpeciesNode* z) {
    return searches->getBestOutTrack(x, z)->index;
  };
  PlacementChoice c;
  switch (picked.eventType) {
    case EVENT_SPECIATION:
      c.event = EVENT_SPECIATION;
      if (picked.variant == 1) {
        c.leftSpecies = in(a, L);
        c.rightSpecies = in(b, R);
      } else {
        c.leftSpecies = in(a, R);
        c.rightSpecies = in(b, L);
      }
      break;
    case EVENT_DUPLICATION:
      c.event = EVENT_DUPLICATION;
      c.leftSpecies = s->index;
      c.rightSpecies = s->index;
      switch (picked.variant) {
        case 1:
          c.rightSpecies = in(b, R);
          break;
        case 2:
          c.rightSpecies = in(b, L);
          break;
        case 3:
          c.leftSpecies = in(a, R);
          break;
        case 4:
          c.leftSpecies = in(a, L);
          break;
        case 6:
          c.leftSpecies = in(a, L);
          c.rightSpecies = in(b, R);
          break;
        case 7:
          c.leftSpecies = in(a, R);
          c.rightSpecies = in(b, L);
          break;
        case 8:
          c.leftSpecies = in(a, L);
          c.rightSpecies = in(b, L);
          break;
        case 9:
          c.leftSpecies = in(a, R);
          c.rightSpecies = in(b, R);
          break;
        default:  // variants 0 and 5 keep both copies on s
          break;
      }
      break;
    case EVENT_TRANSFER:
      c.event = EVENT_TRANSFER;
      if (picked.variant == 1) {
        c.leftSpecies = in(a, s);
        c.rightSpecies = out(b, s);
        c.sentChild = 1;
      } else {
        c.rightSpecies = in(b, s);
        c.leftSpecies = out(a, s);
        c.sentChild = 0;
      }
      break;
    default:  // no other event is offered by the cost pass
      break;
  }
  return c;
}
