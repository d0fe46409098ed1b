#pragma once

#include <cstdint>
#include <vector>

#include "engine/Cost.h"
#include "engine/fast/PositionIndex.h"

class DTLreconciliation;
class GeneNodeRooted;
class SpeciesNode;

/// The places of gene node x below species nodes, for the best-in track picks: by preorder
/// position (child 0's subtree before child 1's), x's cheaper cost plus LCOST per depth level.
/// The subtree of s is one range of positions, and a node's cost seen from s differs from this key
/// by LCOST x depth(s) only, so a pick is one selection in a position index, however deep s is.
class PlacementIndex {
 public:
  /// Subtrees at most this many levels of nodes high are better walked down than indexed.
  static constexpr int SHALLOW = 64;

  /// Numbers the species tree in preorder.
  void prepare(SpeciesNode* root, std::size_t nodes);
  /// Reads x's costs and counts as they stand.
  void build(const DTLreconciliation& engine, GeneNodeRooted* x);
  void drop() { gene = nullptr; }
  bool builtFor(const GeneNodeRooted* x) const { return gene != nullptr && gene == x; }
  /// Nodes on the longest path down from z, z included.
  int height(const SpeciesNode* z) const;
  /// The node of s's subtree that covers unit r (1-based) of the counts of the nodes whose cost
  /// seen from s is target, in preorder; nullptr when there are fewer units.
  SpeciesNode* pick(SpeciesNode* s, int64_t target, Count r) const;

 private:
  std::vector<int> pre, last;  ///< by index: preorder position, and that of the subtree's end
  std::vector<int> heights;
  std::vector<int> depths;  ///< by index
  std::vector<SpeciesNode*> byPre;
  GeneNodeRooted* gene = nullptr;
  int64_t lossCost = 0;
  bool fits64 = true;  ///< every range sum of counts fits in 64 bits
  PositionIndex<uint64_t> index64;
  PositionIndex<Count> indexBig;
};
