#pragma once

#include <vector>

/// Owns its nodes. `nodes` is the creation order, `leaves` the childless nodes in that order.
template <class Node, class NamedNode>
class Tree {
 public:
  using NodeType = Node;
  using NamedNodeType = NamedNode;

  Tree() = default;
  Tree(const Tree&) = delete;
  Tree& operator=(const Tree&) = delete;
  virtual ~Tree() {
    for (Node* node : nodes) delete node;
  }

  Node* root = nullptr;
  std::vector<Node*> nodes;
  std::vector<Node*> leaves;
};
