#pragma once

/// Common head of every node.
template <class N>
class TreeNode {
 public:
  virtual N*& parent() = 0;
  virtual N*& child(int i) = 0;
  virtual ~TreeNode() = default;

  bool isLeaf() { return child(0) == nullptr && child(1) == nullptr; }

  double branchLength = 0;
  bool isAdditional = false;
  bool isDummyLeaf = false;
};

/// A node with a parent and at most two children.
template <class N>
class TreeNodeRooted : public TreeNode<N> {
 public:
  N*& parent() override { return parentNode; }
  N*& child(int i) override { return children[i]; }

  N* parentNode = nullptr;
  N* children[2] = {nullptr, nullptr};
};
