#include <ostream>

#include "base/Settings.h"
#include "engine/DTLreconciliation.h"
#include "report/EventTally.h"
#include "engine/PickWeighted.h"
#include "report/ReconciliationWalk.h"
#include "report/TextReport.h"

void DTLreconciliation::outputBackTrack(std::ostream& out, SpeciesNode* s, GeneNodeRooted* g,
                                        int fromParent) {
  TextReport writer(*this, out);
  walkReconciliation(*this, writer, s, g, fromParent);
}

void DTLreconciliation::SummaryBackTrack(std::ostream&, SpeciesNode* s, GeneNodeRooted* g,
                                         int fromParent) {
  EventTally writer(*this);
  walkReconciliation(*this, writer, s, g, fromParent);
}

int DTLreconciliation::lossCount(int M) const {
  // With a loss cost of 0 the cost does not tell how many losses there are.
  if (LCOST == 0) return 0;
  int rest = M - DCOST * duplicationCount - TCOST * transferCount - TLCOST * tlCount -
             TXCOST * txCount - transferExtraCost;
  return rest / LCOST;
}

void DTLreconciliation::OutputReconciliationCost(std::ostream& out, GeneNodeRooted* root,
                                                 bool summary) {
  rootCandidates.clear();
  solutionCount = 0;
  int M = INF;
  const CostRow& row = *costRows[root->index];
  for (int p = 0; p < static_cast<int>(row.placed.size()); ++p) {
    int c = row.placed[p];
    if (c < M) {
      M = c;
      rootCandidates.clear();
      solutionCount = row.count[p];
    } else if (c == M) {
      solutionCount += row.count[p];
    } else {
      continue;
    }
    rootCandidate.speciesIndex = p;
    rootCandidate.count = row.count[p];
    rootCandidates.push_back(rootCandidate);
  }
  if (M >= INF || solutionCount == 0) failNoReconciliation(root->treeNumber);
  std::size_t drawn = pickWeighted(*this, rootCandidates, solutionCount, root->treeNumber);
  SpeciesNode* s0 = speciesAt(rootCandidates[drawn].speciesIndex);

  if (summary) {
    SummaryBackTrack(out, s0, root, 0);
    totalCost += M;
    totalDuplications += duplicationCount;
    totalTransfers += transferCount;
    totalLosses += lossCount(M);
    totalTL += tlCount;
    totalTX += txCount;
    return;
  }
  out << std::endl << "Reconciliation:";
  outputBackTrack(out, s0, root, 0);
  out << std::endl << std::endl;
  out << "The minimum reconciliation cost is: " << M << " (Duplications: " << duplicationCount
      << ", Transfers: " << transferCount << ", Losses: " << lossCount(M)
      << ", TL events: " << tlCount << ", TX events: " << txCount << ")" << std::endl;
  out << "Total number of optimal solutions: " << solutionCount << std::endl;
  out << "Total number of candidates for gene birth: " << rootCandidates.size() << std::endl;
}
