/*
 * Rebuilds the choice records of a planned gene tree on demand. During planning, keepAlternatives
 * packs a cell's optimal alternatives into PlannedTables; later draw() replays the plan and
 * indexes its outcomes by tag, and the resolve functions combine an outcome with reference scans
 * to fill the record the walk asks for. draw() has to run before them, because a cell without an
 * outcome takes its first alternative. Both write to the engine's choice table, and the lateral
 * one also swaps a cost row of the engine for a while.
 */
#include "engine/DeferredChoices.h"

#include <utility>

#include "base/Fatal.h"
#include "engine/PickWeighted.h"
#include "engine/PlacementOf.h"

void PlannedTables::open(std::size_t geneNodes, std::size_t speciesNodes) {
  alternativesAt.assign(geneNodes * speciesNodes, NONE);
  alternatives.clear();
  tiedBefore.assign(geneNodes, {});
}

void keepAlternatives(PlannedTables& tables, int64_t cell,
                      const std::vector<DTLreconciliation::datarand>& candidates) {
  std::vector<uint8_t>& kinds = tables.alternatives;
  // The extra 1 is the number byte; the bound keeps every start offset below NONE, which marks a
  // cell without alternatives.
  if (kinds.size() + candidates.size() + 1 >= PlannedTables::NONE) {
    fail("internal error: a planned gene tree holds too many alternatives");
  }
  tables.alternativesAt[static_cast<std::size_t>(cell)] = static_cast<uint32_t>(kinds.size());
  const std::size_t at = kinds.size();
  kinds.push_back(0);
  for (const DTLreconciliation::datarand& c : candidates) {
    // Left out here as in the plan, so that an outcome's option indexes this list directly.
    if (c.count == 0) continue;
    // Event 2 with variant 1 becomes 33, which resolvePlacement splits again by / 16 and % 16; the
    // variant must stay below 16.
    kinds.push_back(static_cast<uint8_t>(c.eventType * 16 + c.variant));
    ++kinds[at];
  }
}

DeferredChoices::DeferredChoices(DTLreconciliation& owner, GeneTreeRooted& geneTree,
                                 const PlannedTables& kept)
    : engine(owner),
      tree(geneTree),
      tables(kept),
      speciesCount(owner.speciesTree->nodes.size()),
      scans(owner) {
  // Each cell has an even tag for its placement and the next odd one for its lateral: with 5
  // species nodes, gene 1 at species 2 has tags 14 and 15.
  const std::size_t tags = 2 * tree.nodes.size() * speciesCount;
  outcomeAt.assign(tags, -1);
  resolved.assign(tags, 0);
  postOrder.assign(speciesCount, 0);
  int place = 0;
  for (SpeciesNode* node : engine.speciesTree->postOrder()) postOrder[node->index] = place++;
}

void DeferredChoices::draw(const DrawPlan& plan) {
  outcomes.clear();
  plan.replayUntil(engine.generator, DTLreconciliation::ROOT_TAG, outcomes);
  for (std::size_t k = 0; k < outcomes.size(); ++k) {
    const int64_t tag = outcomes[k].tag;
    if (tag < 0 || static_cast<std::size_t>(tag) >= outcomeAt.size()) {
      fail("internal error: a planned draw has no cell");
    }
    outcomeAt[static_cast<std::size_t>(tag)] = static_cast<int32_t>(k);
  }
}

const DrawPlan::Outcome* DeferredChoices::outcomeOf(int64_t tag) const {
  const int32_t k = outcomeAt[static_cast<std::size_t>(tag)];
  return k < 0 ? nullptr : &outcomes[static_cast<std::size_t>(k)];
}

int DeferredChoices::pickScanned(const Count& total, const DrawPlan::Outcome* drawn, int& next,
                                 int gene) {
  Count r = 1;
  if (total != 1) {
    if (!drawn || next >= drawn->values) fail("internal error: a planned track draw is missing");
    // The picks of one cell share next, so a second track pick takes the second value; the picks
    // must come in the order they were planned.
    r = drawn->value[next++];
  }
  const std::size_t k = pickAt(scans.trackCandidates, r);
  if (total < 1 || k >= scans.trackCandidates.size())
    failNoReconciliation(tree.nodes[gene]->treeNumber);
  return scans.trackCandidates[k].species->index;
}

void DeferredChoices::resolvePlacement(int gene, int species) {
  const int64_t tag = (int64_t{gene} * static_cast<int64_t>(speciesCount) + species) * 2;
  char& done = resolved[static_cast<std::size_t>(tag)];
  if (done) return;
  done = 1;
  const uint32_t at = tables.alternativesAt[static_cast<std::size_t>(tag / 2)];
  if (at == PlannedTables::NONE) return;
  const DrawPlan::Outcome* drawn = outcomeOf(tag);
  // No outcome fits a total of 1, where a single alternative has a positive count. The outcome of
  // a plain draw carries option -1 and is refused below.
  const int option = drawn ? drawn->option : 0;
  if (option < 0 || option >= tables.alternatives[at]) {
    fail("internal error: a planned cell picked no alternative");
  }
  const uint8_t kind = tables.alternatives[at + 1 + static_cast<uint32_t>(option)];
  int next = 0;
  auto in = [&](GeneNodeRooted* x, SpeciesNode* z) {
    return pickScanned(scans.bestInCandidates(x, z), drawn, next, gene);
  };
  auto out = [&](GeneNodeRooted* x, SpeciesNode* z) {
    return pickScanned(scans.bestOutCandidates(x, z), drawn, next, gene);
  };
  engine.choiceTable[gene].setPlacement(
      species, placementOf(tree.nodes[gene], engine.speciesAt(species),
                           static_cast<int8_t>(kind / 16), kind % 16, in, out));
}

void DeferredChoices::resolveLateral(int gene, int species) {
  const int64_t tag = (int64_t{gene} * static_cast<int64_t>(speciesCount) + species) * 2 + 1;
  char& done = resolved[static_cast<std::size_t>(tag)];
  if (done) return;
  done = 1;
  LateralChoice record = engine.choiceTable[gene].lateral(species);
  // A record without dummyFlag stays as the pass left it; only flagged ones get their recipient
  // here.
  if (!record.dummyFlag) return;
  // The row as the TL/TX pass had it at s: what comes after s in the post-order is unchanged.
  const int here = postOrder[species];
  std::unique_ptr<CostRow>& row = engine.costRows[gene];
  auto passed = std::make_unique<CostRow>(*row);
  for (std::size_t v = 0; v < speciesCount; ++v) {
    // Nodes up to and including s keep their values, since the pass had already handled them;
    // later ones need undoing only where a cheaper TL/TX replaced the count.
    if (postOrder[v] <= here || row->lateral[v] >= INF) continue;
    passed->lateral[v] = INF;
    passed->count[v] = row->keptCount[v];
  }
  // Ties leave the lateral cost at INF, so the loop above cannot detect them and their earlier
  // counts come from this list.
  for (const auto& [v, before] : tables.tiedBefore[gene]) {
    if (postOrder[v] > here) passed->count[v] = before;
  }
  // The scans work on the engine's rows, so the altered copy takes the row's place there. Both
  // ways out swap it back; otherwise later cells would be resolved from a half-undone row.
  std::swap(row, passed);
  int next = 0;
  int recipient = -1;
  try {
    const Count total = scans.bestOutCandidates(tree.nodes[gene], engine.speciesAt(species));
    recipient = pickScanned(total, outcomeOf(tag), next, gene);
  } catch (...) {
    std::swap(row, passed);
    throw;
  }
  std::swap(row, passed);
  record.recipient = recipient;
  engine.choiceTable[gene].setLateral(species, record);
}

void DTLreconciliation::resolveDeferred(const GeneNodeRooted* x, const SpeciesNode* s,
                                        bool lateral) const {
  if (lateral) {
    deferred->resolveLateral(x->index, s->index);
  } else {
    deferred->resolvePlacement(x->index, s->index);
  }
}
