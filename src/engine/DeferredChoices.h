#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "engine/Cost.h"
#include "engine/DTLreconciliation.h"
#include "engine/DrawPlan.h"
#include "engine/GeneRows.h"
#include "engine/ReferenceSearches.h"

/// What planning a gene tree keeps so that its draws can be made later without its passes: every
/// gene node's final cost row, the lateral records, the optimal alternatives of every cell that
/// has some, and the counts that the TL/TX pass added to on a tie (the only change it makes that
/// the final rows do not show).
struct PlannedTables {
  static constexpr uint32_t NONE = UINT32_MAX;

  std::vector<std::unique_ptr<CostRow>> rows;
  std::vector<ChoiceRow> choices;
  /// Per cell (gene index * species nodes + species index): where its alternatives start in
  /// `alternatives`, which holds their number and then event * 16 + variant of each alternative
  /// of positive count, in list order.
  std::vector<uint32_t> alternativesAt;
  std::vector<uint8_t> alternatives;
  /// Per gene node: the species nodes where a tie added a TL/TX count, with the count before.
  std::vector<std::vector<std::pair<int, Count>>> tiedBefore;

  void open(std::size_t geneNodes, std::size_t speciesNodes);
};

/// Records the optimal alternatives of a cell of a planned tree.
void keepAlternatives(PlannedTables& tables, int64_t cell,
                      const std::vector<DTLreconciliation::datarand>& candidates);

/// The choice records of a planned gene tree, made only where the report's walk reads them: the
/// tree's draws are made from the generator in the order of its run, and a cell's track picks are
/// answered by the reference scans over the kept rows, with the values its draws gave. The
/// scans read a TL/TX pick's gene row as the pass had it at that species node: the nodes after it
/// in the post-order are taken back to their values before the pass.
class DeferredChoices {
 public:
  DeferredChoices(DTLreconciliation& owner, GeneTreeRooted& geneTree, const PlannedTables& kept);

  /// Makes the tree's draws from the engine's generator, up to the gene root's (which the report
  /// makes).
  void draw(const DrawPlan& plan);
  void resolvePlacement(int gene, int species);
  void resolveLateral(int gene, int species);

 private:
  const DrawPlan::Outcome* outcomeOf(int64_t tag) const;
  /// The species node covering unit r of the candidates the scan left, r = 1 when total is 1
  /// (such a draw takes no generator word and is not in the plan).
  int pickScanned(const Count& total, const DrawPlan::Outcome* drawn, int& next, int gene);

  DTLreconciliation& engine;
  GeneTreeRooted& tree;
  const PlannedTables& tables;
  const std::size_t speciesCount;
  ReferenceSearches scans;
  std::vector<DrawPlan::Outcome> outcomes;
  std::vector<int32_t> outcomeAt;  ///< per tag: the position in outcomes, -1 for none
  std::vector<char> resolved;      ///< per tag
  std::vector<int> postOrder;      ///< per species node: its place in the species post-order
};
