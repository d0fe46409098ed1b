#include <memory>
#include <vector>

#include "engine/DTLreconciliation.h"
#include "engine/ParkedRow.h"

// Each directed subtree is computed once, from the rows of its two children, exactly as the cost
// and TL/TX passes compute a gene node of a rooted tree; a rooting is the cost pass of a root whose
// children are the two subtrees of its branch. Between their uses the rows are parked compactly,
// and each is released after its last use.
std::vector<DTLreconciliation::RootingCost> DTLreconciliation::costOfRootings(
    const DirectedSubtrees& subtrees, bool noTL) {
  const std::size_t slots = subtrees.nodes.size() + 1;
  geneNodeCount = static_cast<int>(slots);
  costRows.clear();
  costRows.resize(slots);
  std::vector<std::unique_ptr<ParkedRow>> parked(slots);
  std::vector<int> uses = subtrees.uses;
  countOnly = true;

  auto compute = [&](GeneNodeRooted* g, bool lateralPass) {
    for (int i = 0; i < 2; ++i) {
      if (GeneNodeRooted* x = g->child(i)) costRows[x->index] = parked[x->index]->unpack();
    }
    openRows(g);
    // The root of a rooting has no TL/TX pass: nothing leads to the gene root from elsewhere.
    computeRows(g, noTL || !lateralPass);
    for (int i = 0; i < 2; ++i) {
      GeneNodeRooted* x = g->child(i);
      if (!x) continue;
      costRows[x->index].reset();
      if (--uses[x->index] == 0) parked[x->index].reset();
    }
  };

  std::vector<RootingCost> rootings(subtrees.branches.size());
  GeneNodeRooted root;
  root.index = 0;
  for (const DirectedSubtrees::Step& step : subtrees.steps) {
    if (GeneNodeRooted* g = step.subtree) {
      compute(g, true);
      parked[g->index] = std::make_unique<ParkedRow>(*costRows[g->index]);
      costRows[g->index].reset();
      continue;
    }
    const DirectedSubtrees::Branch& branch = subtrees.branches[step.branch];
    root.child(0) = branch.below;
    root.child(1) = branch.above;
    root.treeNumber = branch.below->treeNumber;
    compute(&root, false);
    // The minimum and the count of the report's root scan.
    const CostRow& row = *costRows[0];
    RootingCost& r = rootings[step.branch];
    for (std::size_t p = 0; p < row.placed.size(); ++p) {
      if (row.placed[p] < r.cost) {
        r.cost = row.placed[p];
        r.count = row.count[p];
      } else if (row.placed[p] == r.cost) {
        r.count += row.count[p];
      }
    }
    costRows[0].reset();
  }
  countOnly = false;
  root.child(0) = root.child(1) = nullptr;
  return rootings;
}
