/*
 * Finishes one gene tree once its cost rows are filled: collects the cheapest root placements,
 * draws one, walks the choices below it and reports the result. The steps share members and depend
 * on their order: collectRootCandidates() fills the candidates and solution count that the draw
 * uses, and the walk leaves its event counts in sampledEvents, which lossCount() then reads.
 */
#include <ostream>

#include "base/Settings.h"
#include "engine/DTLreconciliation.h"
#include "engine/PickWeighted.h"
#include "report/EventTally.h"
#include "report/ExtraOutputs.h"
#include "report/ReconciliationWalk.h"
#include "report/TextReport.h"
#include "report/WriterFanOut.h"

// A single walk feeds the tally, the text report and, when present, the extra outputs, so all of
// them describe the same sampled reconciliation.
void DTLreconciliation::outputBackTrack(std::ostream& out, SpeciesNode* s, GeneNodeRooted* g,
                                        int fromParent) {
  EventTally tally(*this);
  TextReport text(*this, out);
  WriterFanOut writers{&tally, &text};
  if (extraOutputs) writers.add(&extraOutputs->beginTree(*this, g, g->treeNumber));
  walkReconciliation(*this, writers, s, g, fromParent);
  sampledEvents = tally.counts();
}

// Walks as outputBackTrack() does but without the text writer, so the stream goes unused.
void DTLreconciliation::SummaryBackTrack(std::ostream&, SpeciesNode* s, GeneNodeRooted* g,
                                         int fromParent) {
  EventTally tally(*this);
  WriterFanOut writers{&tally};
  if (extraOutputs) writers.add(&extraOutputs->beginTree(*this, g, g->treeNumber));
  walkReconciliation(*this, writers, s, g, fromParent);
  sampledEvents = tally.counts();
}

int DTLreconciliation::lossCount(int M) const {
  // With a loss cost of 0 the cost does not tell how many losses there are.
  if (LCOST == 0) return 0;
  // Losses are what remains of the cost after the counted events, so sampledEvents must come from
  // the walk of the tree that M belongs to. With M = 10, DCOST = 2, TCOST = 3, LCOST = 1, two
  // duplications and one transfer, the rest is 10 - 4 - 3 = 3 losses.
  const EventCounts& e = sampledEvents;
  int rest = M - DCOST * e.duplications - TCOST * e.transfers - TLCOST * e.tl - TXCOST * e.tx -
             e.transferExtraCost;
  return rest / LCOST;
}

int DTLreconciliation::collectRootCandidates(GeneNodeRooted* root) {
  rootCandidates.clear();
  solutionCount = 0;
  int M = INF;
  const CostRow& row = *costRows[root->index];
  // In position order: the draw among the candidates follows it.
  for (const SpeciesNode* s : speciesTree->nodes) {
    const int j = s->index;
    int c = row.placed[j];
    // A cheaper placement discards everything gathered so far, and a tie adds to it. Costs 5, 3, 3
    // with counts 2, 1, 4 end with M = 3, two candidates and a solution count of 5.
    if (c < M) {
      M = c;
      rootCandidates.clear();
      solutionCount = row.count[j];
    } else if (c == M) {
      solutionCount += row.count[j];
    } else {
      continue;
    }
    rootCandidates.push_back(rootMapping{j, row.count[j]});
  }
  // Placements costing INF tie with the starting value and are collected, so a non-empty candidate
  // list does not prove success; M has to be checked.
  if (M >= INF || solutionCount == 0) failNoReconciliation(root->treeNumber);
  return M;
}

void DTLreconciliation::OutputReconciliationCost(std::ostream& out, GeneNodeRooted* root,
                                                 bool summary) {
  const int M = collectRootCandidates(root);
  std::size_t drawn = pickWeighted(*this, rootCandidates, solutionCount, root->treeNumber);
  SpeciesNode* s0 = speciesAt(rootCandidates[drawn].speciesIndex);

  // The extra outputs get the tree once the walk is done and its cost is known.
  if (summary) {
    // The last argument is 0 because no parent event sent the root to s0, so the walk takes no
    // TL/TX event there.
    SummaryBackTrack(out, s0, root, 0);
    if (extraOutputs) extraOutputs->endTree(*this, M);
    totalCost += M;
    totalDuplications += sampledEvents.duplications;
    totalTransfers += sampledEvents.transfers;
    totalLosses += lossCount(M);
    totalTL += sampledEvents.tl;
    totalTX += sampledEvents.tx;
    return;
  }
  out << std::endl << "Reconciliation:";
  outputBackTrack(out, s0, root, 0);
  if (extraOutputs) extraOutputs->endTree(*this, M);
  out << std::endl << std::endl;
  out << "The minimum reconciliation cost is: " << M
      << " (Duplications: " << sampledEvents.duplications
      << ", Transfers: " << sampledEvents.transfers << ", Losses: " << lossCount(M)
      << ", TL events: " << sampledEvents.tl << ", TX events: " << sampledEvents.tx << ")"
      << std::endl;
  out << "Total number of optimal solutions: " << solutionCount << std::endl;
  out << "Total number of candidates for gene birth: " << rootCandidates.size() << std::endl;
}
