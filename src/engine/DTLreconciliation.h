#pragma once

#include <algorithm>
#include <boost/random/mersenne_twister.hpp>
#include <cstdint>
#include <memory>
#include <ostream>
#include <vector>

#include "engine/Cost.h"
#include "engine/EventCounts.h"
#include "engine/GeneRows.h"
#include "engine/Searches.h"
#include "tree/DirectedSubtrees.h"
#include "tree/GeneNode.h"
#include "tree/SpeciesNode.h"
#include "treeset/TreeSet.h"

class DeferredChoices;
class DrawPlan;
class ExtraOutputs;
struct PlannedTables;
class TreeProgress;

/// The reconciliation engine: reads the trees (as a TreeSet), then reconciles every gene tree.
class DTLreconciliation : public TreeSet {
 public:
  enum ReRoot { NoReRoot = 0, ReRootAll = 1 };
  enum class SearchKind { Reference, Fast };

  /// One optimal alternative of the cell being computed.
  struct datarand {
    int8_t eventType = EVENT_SPECIATION;
    int variant = 0;
    Count count;
  };
  /// One candidate species node of a track search.
  struct dataTrack {
    Count count;
    SpeciesNode* species = nullptr;
  };
  /// One candidate species node for the gene root.
  struct rootMapping {
    int speciesIndex = 0;
    Count count;
  };

  ~DTLreconciliation() override;

  void run(std::ostream& out, ReRoot reRoot, bool summary, bool noTL, bool noTX);
  /// The one place where the run chooses the implementation of the searches.
  std::unique_ptr<Searches> makeSearches();

  // Gene post-order.
  void PostOrderGeneTree(GeneNodeRooted* g, bool noTL);
  void leftRightDescendants(GeneNodeRooted* g);

  /// Ends the process unless every finite cost of the current gene tree (0-based treeNumber, n =
  /// geneNodeCount nodes) provably stays below INF / 4.
  void checkCostBound(int treeNumber, bool noTL) const;

  // Cost pass, counting and TL/TX pass.
  void PostOrderSpeciesTree(GeneNodeRooted* g, SpeciesNode* s);
  void PostOrderHCL(GeneNodeRooted* g, SpeciesNode* s);

  // Sampling and report.
  Count getRandom(Count n);
  /// The same draw always made in cpp_int (getRandom narrows it where that is exact).
  Count getRandomBig(Count n);
  void OutputReconciliationCost(std::ostream& out, GeneNodeRooted* root, bool summary);
  /// Fills rootCandidates and solutionCount for the gene root and returns the minimum cost; ends
  /// the process when there is no optimal reconciliation to draw.
  int collectRootCandidates(GeneNodeRooted* root);
  void outputBackTrack(std::ostream& out, SpeciesNode* s, GeneNodeRooted* g, int fromParent);
  void SummaryBackTrack(std::ostream& out, SpeciesNode* s, GeneNodeRooted* g, int fromParent);
  /// Losses of the sampled reconciliation of cost M, derived from the cost and its event counts.
  int lossCount(int M) const;

  // Table access. n = geneNodeCount; x's rows must be live.
  int placed(const GeneNodeRooted* x, const SpeciesNode* s) const {
    return costRows[x->index]->placed[s->index];
  }
  int lateral(const GeneNodeRooted* x, const SpeciesNode* s) const {
    return costRows[x->index]->lateral[s->index];
  }
  int bestCostAt(const GeneNodeRooted* x, const SpeciesNode* y) const {
    const CostRow& row = *costRows[x->index];
    return std::min(row.placed[y->index], row.lateral[y->index]);
  }
  /// The count of the cheaper of x's two costs at y (what every search reads).
  const Count& countAt(const GeneNodeRooted* x, const SpeciesNode* y) const {
    return costRows[x->index]->count[y->index];
  }
  /// The count of x placed on s by an event there: where a strictly cheaper TL/TX replaced the
  /// count, the count it replaced.
  const Count& placedCount(const GeneNodeRooted* x, const SpeciesNode* s) const {
    // The lateral cost is below INF exactly where a strictly cheaper TL/TX replaced the count.
    const CostRow& row = *costRows[x->index];
    return row.lateral[s->index] < INF ? row.keptCount[s->index] : row.count[s->index];
  }
  PlacementChoice placementChoice(const GeneNodeRooted* x, const SpeciesNode* s) const {
    if (deferred) resolveDeferred(x, s, false);
    return choiceTable[x->index].placement(s->index);
  }
  LateralChoice lateralChoice(const GeneNodeRooted* x, const SpeciesNode* s) const {
    if (deferred) resolveDeferred(x, s, true);
    const ChoiceRow& row = choiceTable[x->index];
    return row.lateralsEmpty() ? LateralChoice{} : row.lateral(s->index);
  }
  /// The node of a table column; the choice records name species by column.
  SpeciesNode* speciesAt(int index) const { return columns[index]; }
  /// The node at a position of the species nodes list.
  SpeciesNode* speciesAtPosition(int position) const { return speciesTree->nodes[position]; }

  // Per run: set up by run() before the first gene tree, summed over all gene trees.

  /// Numbers the species tree in order, sets every node's position (its place in nodes) and index
  /// (its in-order number, the column of the tables) and sets the depths (every level counts when
  /// noTX is set); what the searches and the tables index by.
  void prepareSpeciesTree(bool noTX);

  /// Whether the cost pass may leave out cells no reconciliation reaches (the comparisons in the
  /// tests turn it off on one side).
  bool skipUnreachableCells = true;
  /// Which searches the run uses; Fast falls back to Reference where it does not apply.
  SearchKind searchKind = SearchKind::Fast;
  /// Seeded once per run from the process generator; every draw of the run comes from it.
  boost::random::mt19937 generator;
  std::unique_ptr<Searches> searches;
  /// The outputs other tools read, fed by the same walks as the report; not owned, null if none.
  ExtraOutputs* extraOutputs = nullptr;
  /// Gene trees reconciled at once (1: one after the other on the calling thread).
  unsigned threads = 1;
  /// Told after every gene tree; not owned, null if none.
  TreeProgress* progress = nullptr;
  int totalCost = 0;
  int totalDuplications = 0;
  int totalTransfers = 0;
  int totalLosses = 0;
  int totalTL = 0;
  int totalTX = 0;

  // Rooting search: every gene tree is rooted on a branch of least cost before it is reconciled.

  /// Set by the job sequence from the command line.
  bool reroot = false;
  /// The minimum cost of the tree rooted on one branch and its number of optimal reconciliations.
  struct RootingCost {
    int cost = INF;
    Count count;
  };
  /// Costs and counts of every rooting of the tree the subtrees come from, in branch order, from
  /// one pass over its directed subtrees. Draws nothing and records no choice.
  std::vector<RootingCost> costOfRootings(const DirectedSubtrees& subtrees, bool noTL);

  // Per gene tree: the tables of the dynamic program and what the report of the tree reads.

  /// The one unit of work per gene tree (0-based position): tables, passes, tree block, report or
  /// summary totals, and what the other outputs get. Every draw comes from `generator`.
  void reconcileGeneTree(std::ostream& out, GeneTreeRooted& tree, int position, bool summary,
                         bool noTL);
  /// The same passes without any draw: records into `plan` what each draw of the tree would be
  /// asked (nothing is written, no choice is made).
  void planGeneTree(GeneTreeRooted& tree, int position, bool noTL);
  /// Reconciles the gene trees from position `first` on, one after the other.
  void reconcileSequentially(std::ostream& out, bool summary, bool noTL, std::size_t first = 0);
  /// When set, the engine draws nothing and records its draws here instead (see planGeneTree).
  DrawPlan* plan = nullptr;
  /// With plan (tagged): what planning keeps so that the tree's draws can be made later without
  /// its passes, by drawPlannedTree.
  PlannedTables* planned = nullptr;
  /// Reconciles a tree planned with `planned` from `generator`: the draws of its plan, the report
  /// or summary totals and the other outputs, byte for byte as reconcileGeneTree gives them.
  void drawPlannedTree(std::ostream& out, GeneTreeRooted& tree, int position, bool summary,
                       const DrawPlan& draws, PlannedTables& tables);
  /// Draw tags of a planned tree: a cell's own draw, a TL/TX track draw, the gene root's draw.
  int64_t cellTag(const GeneNodeRooted* g, const SpeciesNode* s, bool lateral) const {
    return (int64_t{g->index} * static_cast<int64_t>(speciesTree->nodes.size()) + s->index) * 2 +
           (lateral ? 1 : 0);
  }
  static constexpr int64_t ROOT_TAG = -1;

  /// Numbers the nodes of tree (0-based position in the input) and clears its sampled events; then,
  /// unless its costs could overflow (which ends the process), gives it fresh, empty tables.
  void openGeneTree(GeneTreeRooted& tree, int position, bool noTL);

  int geneNodeCount = 0;
  /// The species node of each column, and the column of each position (scans in position order
  /// read it rather than every node).
  std::vector<SpeciesNode*> columns;
  std::vector<int> columnOfPosition;
  /// Cost rows, each live only while needed; choice rows until the report.
  std::vector<std::unique_ptr<CostRow>> costRows;
  /// Rows released by gene nodes that are done, for the next ones (a few: the rows live at once
  /// are those of the gene nodes still waiting for a sibling).
  std::vector<std::unique_ptr<CostRow>> spareRows;
  static constexpr std::size_t MAX_SPARE_ROWS = 2;
  std::vector<ChoiceRow> choiceTable;
  /// Events of the sampled reconciliation, handed over by the tally once its walk is done.
  EventCounts sampledEvents;
  /// The species nodes where the gene root costs least, and the sum of their counts.
  std::vector<rootMapping> rootCandidates;
  Count solutionCount;

  // Per draw: the value of the last weighted pick (a track pick reads it back).
  Count randomDraw;

  /// While a planned tree is reported: makes the choice records the walk reads from its draws.
  DeferredChoices* deferred = nullptr;

  /// Whether the current cost pass leaves out the cells outside its gene node's support, and
  /// whether s lies in that support; the pass reads nothing of a child's summaries beyond the
  /// support and its nodes' children.
  bool leavesOutUnsupported() const { return pruneOutside; }
  bool inSupport(const SpeciesNode* s) const { return supportStamp[s->index] == supportMark; }
  /// The indices of that support, in no particular order.
  const std::vector<int>& support() const { return supportNodes; }

 private:
  // Per cell: the running minimum of the cell being computed and its optimal alternatives. The list
  // is a member so that its storage (and the digits of its counts) is reused from cell to cell.
  int bestCost = 0;
  std::vector<datarand> candidates;
  /// Costs and counts only: the cells draw nothing and write no choice records.
  bool countOnly = false;
  /// With countOnly, costs only: every alternative's count is left at 0.
  bool costOnly = false;
  /// Minimum cost and count of a root whose children's rows are live.
  RootingCost rootCost(GeneNodeRooted* root);
  /// Planning only: the counts the track draws of candidates[i] range over, in draw order, kept as
  /// its count is computed (a count of a part placed by a track search is that search's total).
  struct TrackRanges {
    int n = 0;
    Count range[2];
    int order[2] = {0, 0};  ///< in-track of child 0, of child 1, out-track: the draw order
  };
  std::vector<TrackRanges> candidateTracks;
  TrackRanges pendingTracks;
  void keepTracks();
  /// The best-in and best-out counts of parts placed by a track search; planning keeps them.
  Count trackIn(GeneNodeRooted* x, SpeciesNode* z) {
    Count c = searches->getBestInCount(x, z);
    if (plan) keepTrack(c, x->parent()->child(0) == x ? 0 : 1);
    return c;
  }
  Count trackOut(GeneNodeRooted* x, SpeciesNode* s) {
    Count c = searches->getBestOutCount(x, s);
    if (plan) keepTrack(c, 2);
    return c;
  }
  void keepTrack(const Count& c, int order) {
    pendingTracks.range[pendingTracks.n] = c;
    pendingTracks.order[pendingTracks.n++] = order;
  }

  // Steps of one cell of the cost pass.
  void computeCell(GeneNodeRooted* g, SpeciesNode* s);
  /// What the alternatives of a cell read from the searches, read once per cell.
  struct CellCosts {
    int64_t aS = 0, bS = 0;                  ///< the children placed on s
    int64_t aL = 0, aR = 0, bL = 0, bR = 0;  ///< best-in of the children below s's children
    int64_t transfer[2] = {0, 0};            ///< child 1 sent (variant 1), child 0 sent (2)
    bool transferOffered[2] = {false, false};
  };
  CellCosts cellCosts(GeneNodeRooted* g, SpeciesNode* s);
  /// The same from in(child, z) (best-in cost of gene child 0 or 1 below z) and out(child, z).
  template <class BestIn, class BestOut>
  CellCosts costsFrom(GeneNodeRooted* g, SpeciesNode* s, BestIn in, BestOut out);
  /// Calls visit(event, variant, cost, countOf) for every alternative of the cell, in list order;
  /// countOf() forms the count from the factors f gives.
  template <class Factors, class Visit>
  void visitAlternatives(SpeciesNode* s, const CellCosts& costs, Factors& f, Visit visit);
  struct WideFactors;
  struct NarrowFactors;
  /// The whole cell in 64-bit counts; false (nothing drawn or written) where a count or the total
  /// does not fit, or the cell is not one of a drawing pass.
  bool narrowCell(GeneNodeRooted* g, SpeciesNode* s, const CellCosts& costs);
  /// What the searches hold in 64 bits for the children of the gene node in its cost pass.
  ChildSummaries64 summaries64;
  /// The least cost among the alternatives of the cell being computed.
  int64_t cellLeast = 0;
  /// The list rule; the count is computed only when the alternative is appended.
  template <class CountOf>
  void offer(int8_t eventType, int variant, int64_t cost, const CountOf& countOf);
  void finishCell(GeneNodeRooted* g, SpeciesNode* s);
  PlacementChoice drawnChoice(GeneNodeRooted* g, SpeciesNode* s, int8_t eventType, int variant);
  void lateralCell(GeneNodeRooted* g, SpeciesNode* s);
  /// Allocates g's cost row; a gene leaf gets cost 0 and count 1 at its own species leaf.
  void openRows(GeneNodeRooted* g);

  /// Sets the depths of node (at depth) and of the nodes below it.
  void doNodePreOrder(SpeciesNode* node, int depth, bool countEveryLevel);

  /// Whether the cost pass may leave the cells outside a gene node's support as its rows were
  /// opened (see markSupport).
  bool outsideCellsStayFresh(bool noTL) const;
  /// Marks the species nodes above the leaves of g with supportMark.
  void markSupport(GeneNodeRooted* g);
  bool pruneOutside = false;
  /// Whether the cost pass calls the searches' species hooks.
  bool costPassHooks = true;
  std::vector<unsigned> supportStamp;
  unsigned supportMark = 0;
  std::vector<GeneNodeRooted*> supportScratch;
  std::vector<int> supportNodes;  ///< the indices marked by the last markSupport

  /// Cost pass and (unless noTL) TL/TX pass of g, whose children's rows are live; true when the
  /// cost pass left out the cells outside g's support.
  bool computeRows(GeneNodeRooted* g, bool noTL);
  /// Replaces the gene tree at position by its rooting drawn among the optimal ones.
  void rerootGeneTree(int position, bool noTL);
  /// "Optimal rootings: K of N, ..." of the gene tree just rooted.
  struct RootingChoice {
    std::size_t optimal = 0;
    std::size_t branches = 0;
    Count solutions;
  };
  RootingChoice rootingChoice;

  /// Records the draws of a cell of total > 0 whose alternatives are in `candidates`.
  void planCell(GeneNodeRooted* g, SpeciesNode* s, const Count& total);
  /// Fills the record of (x, s) of a planned tree from its draws.
  void resolveDeferred(const GeneNodeRooted* x, const SpeciesNode* s, bool lateral) const;
  /// The tree block, the draw of the gene root, the walk and the report of a tree whose passes
  /// are done.
  void reportGeneTree(std::ostream& out, GeneTreeRooted& tree, int position, bool summary);

  // Steps of the run.
  void writeTreeBlock(std::ostream& out, GeneTreeRooted& tree, int position);

 public:
  void writeTotals(std::ostream& out);
};

/// Ends the process for a gene tree (0-based treeNumber) that has no optimal reconciliation to
/// draw.
[[noreturn]] void failNoReconciliation(int treeNumber);
