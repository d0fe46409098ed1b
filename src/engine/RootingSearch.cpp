#include <algorithm>
#include <memory>
#include <vector>

#include "engine/DTLreconciliation.h"
#include "engine/ParkedRow.h"

// Each directed subtree is computed once, from the rows of its two children, exactly as the cost
// and TL/TX passes compute a gene node of a rooted tree; a rooting is the cost pass of a root whose
// children are the two subtrees of its branch. Between their uses the rows are parked compactly,
// and each is released after its last use.
DTLreconciliation::RootingCost DTLreconciliation::rootCost(GeneNodeRooted* root) {
  openRows(root);
  // Costs first; then counts only where the root costs least, as the report sums them. The root
  // has no TL/TX pass: nothing leads to the gene root from elsewhere.
  costOnly = true;
  searches->beginCostPass(root);
  PostOrderSpeciesTree(root, speciesTree->root);
  costOnly = false;
  CostRow& row = *costRows[root->index];
  RootingCost r;
  r.cost = *std::min_element(row.placed.begin(), row.placed.end());
  // In position order, the order of the cells' draws.
  for (std::size_t p = 0; p < row.placed.size() && r.cost < INF; ++p) {
    SpeciesNode* s = speciesAtPosition(static_cast<int>(p));
    if (row.placed[s->index] != r.cost) continue;
    computeCell(root, s);
    r.count += row.count[s->index];
  }
  searches->geneNodeDone(root);
  costRows[root->index].reset();
  return r;
}

std::vector<DTLreconciliation::RootingCost> DTLreconciliation::costOfRootings(
    const DirectedSubtrees& subtrees, bool noTL) {
  const std::size_t slots = subtrees.nodes.size() + 1;
  geneNodeCount = static_cast<int>(slots);
  costRows.clear();
  costRows.resize(slots);
  std::vector<std::unique_ptr<ParkedRow>> parked(slots);
  std::vector<int> uses = subtrees.uses;
  countOnly = true;

  auto bring = [&](GeneNodeRooted* g) {
    for (int i = 0; i < 2; ++i) costRows[g->child(i)->index] = parked[g->child(i)->index]->unpack();
  };
  auto release = [&](GeneNodeRooted* g) {
    for (int i = 0; i < 2; ++i) {
      const int x = g->child(i)->index;
      costRows[x].reset();
      if (--uses[x] == 0) parked[x].reset();
    }
  };

  std::vector<RootingCost> rootings(subtrees.branches.size());
  GeneNodeRooted root;
  root.index = 0;
  for (const DirectedSubtrees::Step& step : subtrees.steps) {
    GeneNodeRooted* g = step.subtree;
    if (g && g->isLeaf()) {
      openRows(g);
      computeRows(g, noTL);
    } else if (g) {
      bring(g);
      openRows(g);
      computeRows(g, noTL);
      release(g);
    } else {
      const DirectedSubtrees::Branch& branch = subtrees.branches[step.branch];
      root.child(0) = branch.below;
      root.child(1) = branch.above;
      root.treeNumber = branch.below->treeNumber;
      bring(&root);
      rootings[step.branch] = rootCost(&root);
      release(&root);
      continue;
    }
    parked[g->index] = std::make_unique<ParkedRow>(*costRows[g->index]);
    costRows[g->index].reset();
  }
  countOnly = false;
  root.child(0) = root.child(1) = nullptr;
  return rootings;
}
