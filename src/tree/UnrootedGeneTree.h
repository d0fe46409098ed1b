#pragma once

#include <memory>
#include <vector>

#include "tree/GeneTreeRooted.h"

/// A binary gene tree read as unrooted: its root is dropped and the root's two children are joined
/// by one branch. A basal trifurcation (A,B,C) has been read as (A,(B,C)), so (B,C) is then the
/// unrooted tree's node of degree three.
///
/// Every branch is named by its lower node in the rooted reading: the nodes in the order of the
/// tree's nodes list, except the root and the root's child 1 (whose branch is child 0's). A node's
/// neighbours, in order, are its children and then the node above it (its parent, or for a child
/// of the root, the root's other child).
class UnrootedGeneTree {
 public:
  explicit UnrootedGeneTree(GeneTreeRooted& tree);

  /// The node across the branch above x (x is not the root).
  GeneNodeRooted* above(GeneNodeRooted* x) const;
  /// The neighbours of x other than from, in neighbour order.
  std::vector<GeneNodeRooted*> awayFrom(GeneNodeRooted* x, GeneNodeRooted* from) const;

  /// The tree rooted on the branch above lower: (lower's side, the other side), each side written
  /// with the children of every node in neighbour order, and the nodes numbered (index, nodes
  /// list) in preorder, as the reader numbers that tree written in Newick. Labels, species
  /// mappings and the tree number are copied; the new root has no label.
  std::unique_ptr<GeneTreeRooted> rootedAbove(GeneNodeRooted* lower) const;

  GeneTreeRooted& tree;
  std::vector<GeneNodeRooted*> branches;  ///< lower nodes, in branch order
};
