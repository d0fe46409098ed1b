#pragma once

#include <memory>
#include <ostream>
#include <vector>

#include <boost/random/mersenne_twister.hpp>

#include "engine/Cost.h"
#include "engine/GeneRows.h"
#include "engine/Searches.h"
#include "tree/GeneNode.h"
#include "tree/SpeciesNode.h"
#include "treeset/TreeSet.h"

/// The reconciliation engine: reads the trees (as a TreeSet), then reconciles every gene tree.
class DTLreconciliation : public TreeSet {
 public:
  enum ReRoot { NoReRoot = 0, ReRootAll = 1 };
  enum class SearchKind { Reference, Fast };

  /// One optimal alternative of the cell being computed.
  struct datarand {
    int eventType = 0;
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

  // Species preparation and gene post-order.
  void doNodePreOrder(SpeciesNode* node, int depth, bool countEveryLevel);
  void PostOrderGeneTree(GeneNodeRooted* g, bool noTL);
  void leftRightDescendants(GeneNodeRooted* g);

  // Cost pass, counting and TL/TX pass.
  void PostOrderSpeciesTree(GeneNodeRooted* g, SpeciesNode* s);
  void PostOrderHCL(GeneNodeRooted* g, SpeciesNode* s);

  // Sampling and report.
  Count getRandom(Count n);
  void OutputReconciliationCost(std::ostream& out, GeneNodeRooted* root, bool summary);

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
  SpeciesNode* speciesAt(int index) const { return speciesTree->nodes[index]; }

  /// Which searches the run uses; Fast falls back to Reference where it does not apply.
  SearchKind searchKind = SearchKind::Fast;

  boost::random::mt19937 generator;

  // Per gene tree: cost rows (live only while needed) and choice rows (until the report).
  std::vector<std::unique_ptr<CostRow>> costRows;
  std::vector<ChoiceRow> choiceTable;

  int speciationCost = 0;
  int duplicationCost = 0;
  int transferCost = 0;
  int lateralCost = 0;
  int bestCost = 0;
  int duplicationCount = 0;
  int transferCount = 0;
  int tlCount = 0;
  int geneNodeCount = 0;
  int txCount = 0;
  int totalCost = 0;
  int totalDuplications = 0;
  int totalTransfers = 0;
  int totalLosses = 0;
  int totalTL = 0;
  int totalTX = 0;
  Count solutionCount;
  Count randomDraw;
  std::vector<rootMapping> rootCandidates;
  rootMapping rootCandidate;
  std::vector<datarand> candidates;
  datarand candidate;

  std::unique_ptr<Searches> searches;
};
