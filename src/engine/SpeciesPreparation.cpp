#include <cstddef>
#include <memory>
#include <vector>

#include "base/Fatal.h"
#include "engine/DTLreconciliation.h"
#include "engine/DeferredChoices.h"

void DTLreconciliation::prepareSpeciesTree(bool noTX) {
  // The choice records name species nodes in 30 bits.
  if (speciesTree->nodes.size() > static_cast<std::size_t>(MAX_SPECIES_NODES))
    fail("the species tree has too many nodes");
  int counter = 0;
  speciesTree->establishOrderDFS(speciesTree->root, counter);
  const std::size_t m = speciesTree->nodes.size();
  columns.assign(m, nullptr);
  columnOfPosition.assign(m, 0);
  for (std::size_t j = 0; j < m; ++j) {
    SpeciesNode* z = speciesTree->nodes[j];
    z->position = static_cast<int>(j);
    z->index = z->inOrder;
    columns[z->index] = z;
    columnOfPosition[j] = z->index;
  }
  doNodePreOrder(speciesTree->root, 1, noTX);
}

void DTLreconciliation::doNodePreOrder(SpeciesNode* node, int depth, bool countEveryLevel) {
  node->depth = depth;
  for (int i = 0; i < 2; ++i) {
    SpeciesNode* child = node->child(i);
    if (!child) continue;
    // A parsed node shares the depth of the additional node above it, so losses count only the
    // branches of the input species tree.
    bool nextLevel = child->isAdditional || child->isDummyLeaf || countEveryLevel;
    doNodePreOrder(child, nextLevel ? depth + 1 : depth, countEveryLevel);
  }
}

void DTLreconciliation::openGeneTree(GeneTreeRooted& tree, int position, bool noTL) {
  const int n = static_cast<int>(tree.nodes.size());
  const std::size_t m = speciesTree->nodes.size();
  // The gene writer names inner nodes by index, so the numbering comes before the tree block. The
  // reader has rejected nodes with a single child, so every inner node has two.
  for (int j = 0; j < n; ++j) tree.nodes[j]->index = j;
  sampledEvents = EventCounts{};
  geneNodeCount = n;
  // Before the tables: a tree whose costs could overflow ends with that error, not out of memory.
  checkCostBound(position, noTL);

  costRows.clear();
  costRows.resize(n);
  // Planning makes no choice; it needs only the lateral records, which the counts read. Without
  // TL/TX a sequential run writes no lateral record: every one stays the empty record.
  const std::size_t placements = plan ? 0 : m;
  const std::size_t laterals = noTL && !plan && !planned ? 0 : m;
  choiceTable.assign(n, ChoiceRow(placements, laterals, ChoiceRow::packedBits(m)));
  if (planned) planned->open(static_cast<std::size_t>(n), m);
}

void DTLreconciliation::openRows(GeneNodeRooted* g) {
  const int m = static_cast<int>(speciesTree->nodes.size());
  // Rows are reused: allocating and releasing a row per gene node costs the system fresh pages.
  std::unique_ptr<CostRow> row;
  if (!spareRows.empty() && static_cast<int>(spareRows.back()->placed.size()) == m) {
    // Spare rows are fresh already.
    row = std::move(spareRows.back());
    spareRows.pop_back();
  } else {
    row = std::make_unique<CostRow>(m);
  }
  if (g->isLeaf()) {
    row->placed[g->primaryMapping->index] = 0;
    row->count[g->primaryMapping->index] = 1;
  }
  costRows[g->index] = std::move(row);
}

void DTLreconciliation::PostOrderGeneTree(GeneNodeRooted* g, bool noTL) {
  if (!g) return;
  PostOrderGeneTree(g->child(0), noTL);
  PostOrderGeneTree(g->child(1), noTL);
  openRows(g);
  const bool pruned = computeRows(g, noTL);
  // The children's costs and counts are folded into g's rows; only their choices are still needed
  // (a planned tree keeps the rows for its track picks).
  for (int i = 0; i < 2 && !planned; ++i) {
    if (!g->child(i)) continue;
    std::unique_ptr<CostRow>& done = costRows[g->child(i)->index];
    if (spareRows.size() < MAX_SPARE_ROWS) {
      // A child of a pass that left out the cells outside g's support wrote only inside it (its
      // own support lies within g's).
      if (pruned) {
        done->reopenAt(supportNodes);
      } else {
        done->reopen();
      }
      spareRows.push_back(std::move(done));
    } else {
      done.reset();
    }
  }
}

bool DTLreconciliation::computeRows(GeneNodeRooted* g, bool noTL) {
  // The searches may read the support to leave out what the pass never asks for.
  pruneOutside = outsideCellsStayFresh(noTL);
  if (pruneOutside) markSupport(g);
  searches->beginCostPass(g);
  summaries64 = searches->childSummaries64();
  costPassHooks = searches->followsCostPass();
  PostOrderSpeciesTree(g, speciesTree->root);
  summaries64 = ChildSummaries64{};
  const bool pruned = pruneOutside;
  pruneOutside = false;
  // Nothing leads to the gene root from elsewhere: its TL/TX pass would leave every cell as it is.
  if (!noTL && g->index != 0) {
    searches->beginLateralPass(g);
    PostOrderHCL(g, speciesTree->root);
  }
  searches->geneNodeDone(g);
  return pruned;
}

void DTLreconciliation::leftRightDescendants(GeneNodeRooted* g) {
  if (!g) return;
  leftRightDescendants(g->child(0));
  leftRightDescendants(g->child(1));
  if (g->child(0) || g->child(1)) {
    g->leftmostLeaf = g->child(0)->leftmostLeaf;
    g->rightmostLeaf = g->child(1)->rightmostLeaf;
  } else {
    g->leftmostLeaf = g;
    g->rightmostLeaf = g;
  }
}
