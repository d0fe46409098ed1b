#include <cstdint>

#include "base/Settings.h"
#include "engine/DTLreconciliation.h"
#include "engine/DeferredChoices.h"
#include "engine/DrawPlan.h"

void DTLreconciliation::PostOrderHCL(GeneNodeRooted* g, SpeciesNode* s) {
  if (!s) return;
  searches->enterSpecies(s);
  PostOrderHCL(g, s->child(0));
  PostOrderHCL(g, s->child(1));
  lateralCell(g, s);
  searches->leaveSpecies(s);
}

void DTLreconciliation::lateralCell(GeneNodeRooted* g, SpeciesNode* s) {
  // The gene root has nowhere to come from; an additional node is never left sideways.
  if (g->index == 0) return;
  if (s->isAdditional) return;
  // The scan reads g's own lateral row as it stands: nodes earlier in this post-order are final.
  const int lateralCost = (s->isDummyLeaf ? TXCOST : TLCOST) + searches->getBestOut(g, s);
  CostRow& row = *costRows[g->index];
  ChoiceRow* choices = countOnly ? nullptr : &choiceTable[g->index];
  const int p = row.placed[s->index];
  // A gene tree's rows open with every record empty, and each cell's TL/TX step runs once for them:
  // a cell without a TL/TX event leaves its record as it is.
  LateralChoice record;
  if (lateralCost > p) return;
  // A best-out count of 0 means no recipient is really reachable (an INF or near-INF best-out cost
  // wins or ties only through costs of 0 or below): nothing to draw from, no lateral event.
  // The count in 64 bits where the searches hold it so.
  uint64_t outCount64 = 0;
  const bool narrow = searches->bestOutCount64(g, s, outCount64);
  const Count outCount = narrow ? Count() : searches->getBestOutCount(g, s);
  if (narrow ? outCount64 == 0 : outCount == 0) return;
  // Planning records the track draw instead of making it; the rows change the same way. A
  // count-only pass (the rooting search) neither draws nor records.
  SpeciesNode* r = nullptr;
  if (plan) {
    plan->draw(narrow ? Count(outCount64) : outCount, cellTag(g, s, true));
  } else if (choices) {
    r = searches->getBestOutTrack(g, s);
  }
  if (lateralCost < p) {
    row.lateral[s->index] = lateralCost;
    // The duplications that keep g on s still need the count of g placed there.
    row.keptCount[s->index].swap(row.count[s->index]);
    if (narrow) {
      row.count[s->index] = outCount64;
    } else {
      row.count[s->index] = outCount;
    }
    record.strictlyCheaper = 1;
  } else {
    if (planned) planned->tiedBefore[g->index].emplace_back(s->index, row.count[s->index]);
    if (narrow) {
      row.count[s->index] += outCount64;
    } else {
      row.count[s->index] += outCount;
    }
  }
  if (choices) {
    if (r) record.recipient = r->index;
    record.dummyFlag = 1;
    choices->setLateral(s->index, record);
  }
  searches->lateralUpdated(g, s);
}
