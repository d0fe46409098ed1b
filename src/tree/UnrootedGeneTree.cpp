/*
 * Treats a rooted binary gene tree as unrooted and makes a newly rooted copy for a chosen branch.
 * The constructor lists the branches, above and awayFrom walk the source as if its root were gone,
 * and rootedAbove uses both to copy the two sides of the branch under a new root. The source is
 * held by reference and must outlive this object, while a copy owns its own nodes.
 */
#include "tree/UnrootedGeneTree.h"

#include <utility>

UnrootedGeneTree::UnrootedGeneTree(GeneTreeRooted& source) : tree(source) {
  GeneNodeRooted* root = tree.root;
  for (GeneNodeRooted* x : tree.nodes) {
    if (x != root && x != root->child(1)) branches.push_back(x);
  }
}

GeneNodeRooted* UnrootedGeneTree::above(GeneNodeRooted* x) const {
  GeneNodeRooted* parent = x->parent();
  if (parent != tree.root) return parent;
  return parent->child(0) == x ? parent->child(1) : parent->child(0);
}

std::vector<GeneNodeRooted*> UnrootedGeneTree::awayFrom(GeneNodeRooted* x,
                                                        GeneNodeRooted* from) const {
  std::vector<GeneNodeRooted*> next;
  for (GeneNodeRooted* y : {x->child(0), x->child(1), above(x)}) {
    // A leaf's null children and the neighbour just left drop out, so a walk never turns back.
    if (y && y != from) next.push_back(y);
  }
  return next;
}

namespace {

GeneNodeRooted* copyOf(GeneNodeRooted* x) {
  GeneNodeRooted* copy;
  if (auto* named = dynamic_cast<NamedGeneNodeRooted*>(x)) {
    auto* namedCopy = new NamedGeneNodeRooted(named->name());
    namedCopy->speciesName = named->speciesName;
    copy = namedCopy;
  } else {
    copy = new GeneNodeRooted();
  }
  copy->primaryMapping = x->primaryMapping;
  copy->treeNumber = x->treeNumber;
  copy->branchLength = x->branchLength;
  return copy;
}

}  // namespace

std::unique_ptr<GeneTreeRooted> UnrootedGeneTree::rootedAbove(GeneNodeRooted* lower) const {
  auto rooted = std::make_unique<GeneTreeRooted>();
  rooted->isRooted = tree.isRooted;
  auto* root = new GeneNodeRooted();
  root->treeNumber = lower->treeNumber;
  rooted->root = root;
  rooted->nodes.push_back(root);
  // Preorder without recursion: (copy's parent, original node, the neighbour it is entered from),
  // pushed right to left so that children come out in order.
  struct Visit {
    GeneNodeRooted* parent;
    GeneNodeRooted* x;
    GeneNodeRooted* from;
  };
  GeneNodeRooted* upper = above(lower);
  // Each side is entered from the other, so neither walk crosses the chosen branch; the lower side
  // lies on top and becomes the root's child 0.
  std::vector<Visit> stack{{root, upper, lower}, {root, lower, upper}};
  while (!stack.empty()) {
    Visit v = stack.back();
    stack.pop_back();
    GeneNodeRooted* copy = copyOf(v.x);
    copy->parent() = v.parent;
    // The first copy to arrive takes child 0, so the pop order decides the child order.
    v.parent->child(v.parent->child(0) ? 1 : 0) = copy;
    rooted->nodes.push_back(copy);
    std::vector<GeneNodeRooted*> next = awayFrom(v.x, v.from);
    for (auto it = next.rbegin(); it != next.rend(); ++it) stack.push_back({copy, *it, v.x});
  }
  for (GeneNodeRooted* node : rooted->nodes) {
    // This waits until the end, as a copy looks like a leaf until its children are attached.
    if (node->isLeaf()) rooted->leaves.push_back(node);
  }
  return rooted;
}
