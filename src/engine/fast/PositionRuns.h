#pragma once

#include <vector>

class SpeciesNode;

/// For every species node, the positions of its subtree in the species nodes list as sorted maximal
/// runs. The list order is not a tree order (multifurcations add inner nodes at the end of the
/// parsed block, additional nodes and dummy leaves come in blocks of their own), so a subtree is a
/// few runs rather than one range.
class PositionRuns {
 public:
  struct Run {
    int lo;
    int hi;
  };
  /// A subtree spread over more runs than this is scanned position by position instead.
  static constexpr int MAX_RUNS = 32;

  /// Needs the nodes' positions and in-order numbers set; the runs are kept by index.
  void build(const std::vector<SpeciesNode*>& nodes);

  bool hasRuns(int index) const { return first[index] >= 0; }
  /// The runs of positions 1..m-1 outside the subtree of the node at index, in order (position 0
  /// is never a recipient). Requires hasRuns(index).
  void allowedRanges(int index, std::vector<Run>& ranges) const;
  int runCount(int index) const { return count[index]; }
  /// Appends the runs of the subtree of the node at index. Requires hasRuns(index).
  void subtreeRuns(int index, std::vector<Run>& out) const {
    out.insert(out.end(), runs.begin() + first[index], runs.begin() + first[index] + count[index]);
  }

 private:
  /// Merges sorted-or-not runs into sorted maximal ones, in place.
  static void coalesce(std::vector<Run>& scratch);

  int m = 0;
  std::vector<int> first;  ///< start of the node's runs in `runs`, -1 when there are too many
  std::vector<int> count;
  std::vector<Run> runs;
};
