#pragma once

#include <cstdint>
#include <map>
#include <ostream>
#include <tuple>
#include <vector>

#include "report/SampledTree.h"

class SpeciesTree;

/// Sums the events of all sampled reconciliations per branch of the parsed species tree (a branch
/// is named by the node below it) and per donor-recipient pair; the only state kept across gene
/// trees besides the totals of the run.
class BranchTotals {
 public:
  enum Kind { TRANSFER = 0, TL = 1, TX = 2 };
  /// The sums of one branch.
  struct Row {
    int64_t speciations = 0, duplications = 0, transfersOut = 0, transfersIn = 0, tlOut = 0,
            tlIn = 0, txOut = 0, txIn = 0, losses = 0, geneLeaves = 0;
  };
  /// The events from one donor to one recipient of one kind.
  struct Pair {
    SpeciesNode* donor = nullptr;
    SpeciesNode* recipient = nullptr;
    Kind kind = TRANSFER;
    int64_t count = 0;
  };

  explicit BranchTotals(std::size_t speciesNodes) : rows(speciesNodes) {}

  void add(const SampledTree& sampled);

  /// The sums of the branch above parsed node v.
  const Row& branch(SpeciesNode* v) const { return rows[v->index]; }
  /// Every donor, recipient and kind seen: most frequent first, ties by names.
  std::vector<Pair> rankedPairs(SpeciesTree& species) const;

  /// One row per parsed species node, in preorder.
  void writeBranches(std::ostream& out, SpeciesTree& species) const;
  /// One row per donor, recipient and kind, in the order of rankedPairs.
  void writeTransfers(std::ostream& out, SpeciesTree& species) const;

 private:
  Row& at(SpeciesNode* s) { return rows[parsedLocation(s)->index]; }
  void writeBranch(std::ostream& out, SpeciesNode* v, SpeciesNode* parent) const;

  std::vector<Row> rows;  ///< by species index; only parsed nodes are used
  /// (donor's position, recipient's position, kind) -> count
  std::map<std::tuple<int, int, int>, int64_t> pairs;
};
