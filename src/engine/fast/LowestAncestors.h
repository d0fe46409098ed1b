#pragma once

#include <vector>

class SpeciesNode;

/// By index, each node's child with the larger subtree (the first of two equal ones), -1 at a
/// leaf; postOrder: every node after its subtree, indices 0..size-1.
std::vector<int> heavyChildren(const std::vector<SpeciesNode*>& postOrder);

/// Lowest common ancestors of species nodes through heavy paths: O(log m) jumps per query, where
/// walking up from a node could take the depth of the tree.
class LowestAncestors {
 public:
  /// postOrder: every node of the species tree after its subtree, indices 0..size-1.
  void prepare(const std::vector<SpeciesNode*>& postOrder);
  bool prepared() const { return !head.empty(); }
  SpeciesNode* of(SpeciesNode* a, SpeciesNode* b) const;

 private:
  std::vector<SpeciesNode*> head;  ///< by index: the top of the node's heavy path
  std::vector<int> edges;          ///< by index: edges down from the root
};
