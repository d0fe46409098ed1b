#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "report/BranchTotals.h"
#include "report/Cladogram.h"

class SpeciesTree;
class SvgPicture;

/// The genome-wide picture of a run: the species tree with every branch drawn as wide as its
/// duplications and coloured by its losses, its sums written under it, and the most frequent
/// donor-recipient pairs as arcs as thick as their counts.
class SvgSummary {
 public:
  /// At most this many arcs, so that the picture stays readable.
  static constexpr std::size_t TOP_PAIRS = 20;

  SvgSummary(const BranchTotals& totals, SpeciesTree& species, int geneTrees);
  void write(std::ostream& out) const;
  /// "Summary of N gene trees (Duplications: ..., TX events: ...)": the run's totals.
  std::string title() const;
  /// The sums of a branch in short ("D3 L5 To1"), zeros left out.
  static std::string branchLabel(const BranchTotals::Row& r);

 private:
  double strokeWidth(int64_t duplications) const;
  std::string colour(int64_t losses) const;
  void drawTree(SvgPicture& svg) const;
  void drawArcs(SvgPicture& svg) const;
  void drawLegend(SvgPicture& svg) const;
  static std::string codesLine();
  std::string arcsLine() const;

  const BranchTotals& totals;
  Cladogram clado;
  std::vector<BranchTotals::Pair> pairs;
  int trees;
  BranchTotals::Row sum;
  int64_t maxDuplications = 0, maxLosses = 0, maxPair = 0;
  double width = 0, height = 0;
};
