#pragma once

#include "tree/NodeID.h"
#include "tree/TreeNode.h"

/// In-order numbers that give a constant-time ancestor test.
struct Order {
  int inOrder = 0;
  int minOrder = 0;
  int maxOrder = 0;
};

class SpeciesNode : public TreeNodeRooted<SpeciesNode>, public Order {
 public:
  /// True when y lies in the subtree of this node (this node included).
  bool contains(const SpeciesNode* y) const {
    return minOrder <= y->inOrder && y->inOrder <= maxOrder;
  }

  /// The column of the engine's tables: the node's in-order number, so that the columns of a
  /// subtree lie together.
  int index = 0;
  /// The node's place in the tree's nodes list (the input's order), which decides among equal
  /// costs.
  int position = 0;
  int depth = 0;
};

/// Every species node is of this class; unlabelled ones get generated names.
class NamedSpeciesNode : public SpeciesNode, public NodeID {
 public:
  explicit NamedSpeciesNode(const std::string& name) : NodeID(name) {}
};
