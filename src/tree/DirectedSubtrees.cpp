/*
 * Builds the graph in two sweeps over the rooted form of the tree. The first goes bottom up and
 * makes the subtree below every node except the root. The second goes top down and joins a
 * sibling's lower subtree with what lies above the parent. Each new node is appended to nodes and
 * steps together, so steps lists operands before the steps that read them, and uses counts those
 * reads.
 */
#include "tree/DirectedSubtrees.h"

#include <unordered_map>
#include <utility>

GeneNodeRooted* DirectedSubtrees::add(GeneNodeRooted* leaf, GeneNodeRooted* a, GeneNodeRooted* b) {
  auto node = std::make_unique<GeneNodeRooted>();
  node->index = static_cast<int>(nodes.size()) + 1;
  if (leaf) {
    node->primaryMapping = leaf->primaryMapping;
    node->treeNumber = leaf->treeNumber;
  } else {
    node->treeNumber = a->treeNumber;
    node->child(0) = a;
    node->child(1) = b;
    uses[a->index]++;
    uses[b->index]++;
  }
  nodes.push_back(std::move(node));
  steps.push_back(Step{nodes.back().get(), -1});
  return nodes.back().get();
}

DirectedSubtrees::DirectedSubtrees(const UnrootedGeneTree& unrooted) {
  GeneTreeRooted& tree = unrooted.tree;
  GeneNodeRooted* root = tree.root;
  // At most two subtrees per branch, plus the slot 0 of a rooting.
  uses.assign(2 * tree.nodes.size() + 1, 0);
  // A binary tree of 7 nodes (4 leaves) gives 6 subtrees below and 4 above, so indices run from 1
  // to 10, within the 15 entries of uses.
  nodes.reserve(2 * tree.nodes.size());
  std::unordered_map<const GeneNodeRooted*, GeneNodeRooted*> below, above;
  std::unordered_map<const GeneNodeRooted*, int> branchOf;
  for (std::size_t k = 0; k < unrooted.branches.size(); ++k) {
    branchOf[unrooted.branches[k]] = static_cast<int>(k);
  }
  branches.resize(unrooted.branches.size());

  // Post-order without recursion: a node is added once both of its children are.
  std::vector<std::pair<GeneNodeRooted*, bool>> stack;
  for (int i = 1; i >= 0; --i) stack.push_back({root->child(i), false});
  while (!stack.empty()) {
    auto [x, expanded] = stack.back();
    stack.pop_back();
    if (x->isLeaf()) {
      below[x] = add(x, nullptr, nullptr);
    } else if (expanded) {
      below[x] = add(nullptr, below[x->child(0)], below[x->child(1)]);
    } else {
      stack.push_back({x, true});
      stack.push_back({x->child(1), false});
      stack.push_back({x->child(0), false});
    }
  }

  auto rooting = [&](GeneNodeRooted* lower) {
    Branch& b = branches[branchOf.at(lower)];
    b.below = below.at(lower);
    b.above = above.at(lower);
    uses[b.below->index]++;
    uses[b.above->index]++;
    steps.push_back(Step{nullptr, branchOf.at(lower)});
  };
  GeneNodeRooted* c0 = root->child(0);
  GeneNodeRooted* c1 = root->child(1);
  above[c0] = below.at(c1);
  above[c1] = below.at(c0);
  // Once the root is dropped, c0 and c1 are the two ends of one branch, so only c0 gets a rooting.
  rooting(c0);

  // Preorder: the subtree above a child x of y is y entered from x, whose children are x's
  // sibling (below) and what lies above y.
  std::vector<GeneNodeRooted*> todo{c1, c0};
  while (!todo.empty()) {
    GeneNodeRooted* y = todo.back();
    todo.pop_back();
    if (y->isLeaf()) continue;
    for (int i = 0; i < 2; ++i) {
      GeneNodeRooted* x = y->child(i);
      // above.at(y) throws unless y already has its entry, so a parent must be handled before its
      // children.
      above[x] = add(nullptr, below.at(y->child(1 - i)), above.at(y));
    }
    for (int i = 0; i < 2; ++i) rooting(y->child(i));
    todo.push_back(y->child(1));
    todo.push_back(y->child(0));
  }
}
