#pragma once

#include <memory>
#include <vector>

#include "tree/GeneNode.h"
#include "tree/UnrootedGeneTree.h"

/// Every directed subtree of an unrooted gene tree (the part on one side of a branch, seen from
/// the other side) as one node of a shared graph: the subtree of x entered from y has as children
/// the subtrees of x's other neighbours entered from x, in neighbour order. Rooting the tree on a
/// branch joins the two directed subtrees of that branch, so computing each subtree once serves
/// every rooting.
///
/// The nodes are GeneNodeRooted objects that only the engine's cost passes read: index (position
/// in nodes plus 1, leaving 0 to the root of a rooting), children, and for a leaf its species
/// mapping and tree number.
class DirectedSubtrees {
 public:
  /// One branch: the subtree below its lower node and the subtree above it.
  struct Branch {
    GeneNodeRooted* below = nullptr;
    GeneNodeRooted* above = nullptr;
  };
  /// One step of the computation: a subtree, or the rooting on a branch (subtree null).
  struct Step {
    GeneNodeRooted* subtree = nullptr;
    int branch = -1;
  };

  explicit DirectedSubtrees(const UnrootedGeneTree& tree);

  std::vector<std::unique_ptr<GeneNodeRooted>> nodes;
  std::vector<Branch> branches;  ///< in the branch order of the unrooted tree
  /// Every subtree after its children and every rooting after its two subtrees: first the
  /// subtrees below every node (post-order), then, from the root down, the subtrees above.
  std::vector<Step> steps;
  /// uses[index]: the steps that read the subtree of that index (as a child or a side).
  std::vector<int> uses;

 private:
  GeneNodeRooted* add(GeneNodeRooted* leaf, GeneNodeRooted* a, GeneNodeRooted* b);
};
