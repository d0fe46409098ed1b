#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <utility>
#include <vector>

#include "base/Fatal.h"
#include "base/Settings.h"
#include "driver/ParallelRun.h"
#include "driver/Progress.h"
#include "engine/DTLreconciliation.h"
#include "engine/DeferredChoices.h"
#include "engine/DrawPlan.h"
#include "engine/PickWeighted.h"
#include "report/ExtraOutputs.h"
#include "tree/DirectedSubtrees.h"
#include "tree/UnrootedGeneTree.h"

void DTLreconciliation::run(std::ostream& out, ReRoot, bool summary, bool noTL, bool noTX) {
  if (TYPE == 2 && THRESHOLD == 0) fail("threshold must not be 0 with transfer cost type 2");
  createLeafMapping();
  prepareSpeciesTree(noTX);
  totalCost = totalDuplications = totalTransfers = totalLosses = totalTL = totalTX = 0;
  // One value of the process generator seeds the engine, so the seed option fixes every draw.
  generator.seed(static_cast<uint32_t>(rand()));
  if (!quiet) std::cout << "Computing..." << std::endl;
  searches = makeSearches();
  searches->prepareSpecies();
  if (extraOutputs) extraOutputs->beginRun(*this);

  // The rooting draw depends on the generator state the tree starts from, and which tree is
  // reconciled depends on it: the threaded pipeline does not plan rootings (yet), so --reroot
  // runs one tree after another.
  if (threads > 1 && geneTrees.size() > 1 && !reroot) {
    reconcileInParallel(*this, out, summary, noTL);
  } else {
    reconcileSequentially(out, summary, noTL);
  }
  if (extraOutputs) extraOutputs->endRun(*this);
  if (summary) writeTotals(out);
}

void DTLreconciliation::reconcileSequentially(std::ostream& out, bool summary, bool noTL,
                                              std::size_t first) {
  for (std::size_t i = first; i < geneTrees.size(); ++i) {
    // The rooting is drawn before the rooted tree's own draws, from the same generator.
    if (reroot) rerootGeneTree(static_cast<int>(i), noTL);
    reconcileGeneTree(out, *geneTrees[i], static_cast<int>(i), summary, noTL);
    if (progress) progress->treesDone(i + 1);
  }
}

void DTLreconciliation::planGeneTree(GeneTreeRooted& tree, int position, bool noTL) {
  openGeneTree(tree, position, noTL);
  if (tree.isRooted) {
    PostOrderGeneTree(tree.root, noTL);
    collectRootCandidates(tree.root);
    plan->draw(solutionCount, ROOT_TAG);
  }
  if (planned) {
    planned->rows = std::move(costRows);
    planned->choices = std::move(choiceTable);
  }
  std::vector<std::unique_ptr<CostRow>>().swap(costRows);
  std::vector<ChoiceRow>().swap(choiceTable);
}

void DTLreconciliation::reconcileGeneTree(std::ostream& out, GeneTreeRooted& tree, int position,
                                          bool summary, bool noTL) {
  openGeneTree(tree, position, noTL);
  if (tree.isRooted) {
    PostOrderGeneTree(tree.root, noTL);
    reportGeneTree(out, tree, position, summary);
  }
  // Release the rows now: the next gene tree may be much smaller.
  std::vector<std::unique_ptr<CostRow>>().swap(costRows);
  std::vector<ChoiceRow>().swap(choiceTable);
}

void DTLreconciliation::reportGeneTree(std::ostream& out, GeneTreeRooted& tree, int position,
                                       bool summary) {
  if (!summary) writeTreeBlock(out, tree, position);
  leftRightDescendants(tree.root);
  OutputReconciliationCost(out, tree.root, summary);
  if (reroot && !summary) {
    out << "Optimal rootings: " << rootingChoice.optimal << " of " << rootingChoice.branches
        << ", optimal solutions over them: " << rootingChoice.solutions << std::endl;
  }
}

void DTLreconciliation::drawPlannedTree(std::ostream& out, GeneTreeRooted& tree, int position,
                                        bool summary, const DrawPlan& draws,
                                        PlannedTables& tables) {
  // Planning numbered the tree's nodes and checked its cost bound.
  sampledEvents = EventCounts{};
  geneNodeCount = static_cast<int>(tree.nodes.size());
  costRows = std::move(tables.rows);
  choiceTable = std::move(tables.choices);
  if (tree.isRooted) {
    for (ChoiceRow& row : choiceTable) row.openPlacements(speciesTree->nodes.size());
    DeferredChoices choices(*this, tree, tables);
    choices.draw(draws);
    deferred = &choices;
    try {
      reportGeneTree(out, tree, position, summary);
    } catch (...) {
      deferred = nullptr;
      throw;
    }
    deferred = nullptr;
  }
  std::vector<std::unique_ptr<CostRow>>().swap(costRows);
  std::vector<ChoiceRow>().swap(choiceTable);
  tables = PlannedTables{};
}

void DTLreconciliation::rerootGeneTree(int position, bool noTL) {
  GeneTreeRooted& tree = *geneTrees[position];
  // The subtrees are no larger than the tree, so its bound covers them.
  geneNodeCount = static_cast<int>(tree.nodes.size());
  checkCostBound(position, noTL);
  UnrootedGeneTree unrooted(tree);
  std::vector<RootingCost> rootings = costOfRootings(DirectedSubtrees(unrooted), noTL);

  int best = INF;
  for (const RootingCost& r : rootings) best = std::min(best, r.cost);
  struct Candidate {
    std::size_t branch = 0;
    Count count;
  };
  std::vector<Candidate> optimal;
  Count total = 0;
  for (std::size_t k = 0; k < rootings.size() && best < INF; ++k) {
    if (rootings[k].cost != best) continue;
    optimal.push_back(Candidate{k, rootings[k].count});
    total += rootings[k].count;
  }
  // Each optimal (rooting, reconciliation) pair is equally likely: the rooting is drawn in
  // proportion to its count, then one of its reconciliations uniformly.
  const std::size_t drawn = pickWeighted(*this, optimal, total, tree.root->treeNumber);
  rootingChoice = RootingChoice{optimal.size(), rootings.size(), total};
  std::unique_ptr<GeneTreeRooted> rooted =
      unrooted.rootedAbove(unrooted.branches[optimal[drawn].branch]);
  delete geneTrees[position];
  geneTrees[position] = rooted.release();
}

void DTLreconciliation::writeTreeBlock(std::ostream& out, GeneTreeRooted& tree, int position) {
  out << std::endl
      << std::endl
      << " ------------ Reconciliation for Gene Tree " << position + 1 << " (rooted) -------------"
      << std::endl;
  out << "Species Tree: " << std::endl;
  SpeciesNode* speciesRoot = speciesTree->root;
  speciesTree->subtree2newickDFS(out, speciesRoot);
  out << ";" << std::endl << std::endl;
  out << "Gene Tree: " << std::endl;
  GeneNodeRooted* geneRoot = tree.root;
  tree.genesubtree2newickDFS(out, geneRoot);
  out << ";" << std::endl;
}

void DTLreconciliation::writeTotals(std::ostream& out) {
  out << std::endl
      << std::endl
      << "Total reconciliation cost: " << totalCost << " (Duplications: " << totalDuplications
      << ", Transfers: " << totalTransfers << ", Losses: " << totalLosses
      << ", TL events: " << totalTL << ", TX events: " << totalTX << ")" << std::endl;
  out << "Total number of optimal solutions: " << solutionCount << std::endl;
  out << "Total number of candidates for gene birth: " << rootCandidates.size() << std::endl;
}
