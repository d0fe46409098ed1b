/*
 * Reads Newick text into a tree in two stages. First stream2nextNode descends through the text and
 * leaves one record per node in tempNodes, each naming its parent by index. Then
 * resolveMultifurcations adds records until no node has more than two children, and the builder
 * turns the records into linked nodes that the tree owns. tempNodes is emptied after building, so
 * that the next tree starts again at record 0.
 */
#include <cstdlib>
#include <iostream>
#include <string>
#include <utility>
#include <vector>

#include "base/Fatal.h"
#include "tree/GeneTreeRooted.h"
#include "tree/SpeciesTree.h"
#include "tree/TreeIO.h"
#include "treeio/Input.h"

namespace {

/// A list of record indices that supports removal by position and appending, both in logarithmic
/// time: resolving a node with k children then costs O(k log k) rather than O(k^2).
class ChildList {
 public:
  // capacity must cover every slot ever used, removed ones included, since counts never grows. For
  // k children at most k - 2 joins append one entry each, so 2k is enough.
  ChildList(const std::vector<int>& initial, std::size_t capacity)
      : slots(initial), counts(capacity + 1, 0), live(0) {
    slots.reserve(capacity);
    for (std::size_t slot = 0; slot < slots.size(); ++slot) mark(slot, 1);
  }

  int size() const { return live; }

  /// Removes and returns the entry at 0-based position among the live ones.
  int removeAt(int position) {
    std::size_t slot = findSlot(position);
    mark(slot, -1);
    return slots[slot];
  }

  void append(int record) {
    slots.push_back(record);
    mark(slots.size() - 1, 1);
  }

 private:
  void mark(std::size_t slot, int delta) {
    live += delta;
    // i & (~i + 1) is the lowest set bit of i: slot 0 updates counts 1, 2, 4 and so on.
    for (std::size_t i = slot + 1; i < counts.size(); i += i & (~i + 1)) counts[i] += delta;
  }

  // Descends the Fenwick tree to the slot holding the (position + 1)-th live entry.
  std::size_t findSlot(int position) const {
    std::size_t step = 1;
    while (step * 2 < counts.size()) step *= 2;
    std::size_t at = 0;
    // With slots 0 to 3 and slot 1 removed, position 1 seeks a count of 2: the first two slots
    // hold only 1, so at becomes 2 with 1 remaining, and slot 2 is returned.
    int remaining = position + 1;
    for (; step > 0; step /= 2) {
      if (at + step < counts.size() && counts[at + step] < remaining) {
        at += step;
        remaining -= counts[at];
      }
    }
    return at;
  }

  std::vector<int> slots;
  std::vector<int> counts;
  int live;
};

/// A position among count entries, from the process generator.
int drawPosition(int count) {
  // With a 32-bit int rand() is at most 2147483647, so the quotient stays below 1 and the result
  // below count.
  return static_cast<int>(static_cast<double>(rand()) / 2147483648.0 * count);
}

void nextOrFail(Input& in, char& c) {
  if (!in.nextAnyChar(c)) fail("unexpected end in the tree expression " + in.getPos());
}

void moveComments(std::vector<std::string>& pending, std::vector<std::string>& target) {
  for (std::string& comment : pending) target.push_back(std::move(comment));
  // The moved-from strings still sit in pending and would otherwise go to the next node as well.
  pending.clear();
}

}  // namespace

template <class TreeT>
bool TreeIO<TreeT>::stream2tree(Input& in) {
  input = &in;
  char c;
  // Input that ends here is no error: false tells the caller that no tree is left.
  if (!in.nextAnyChar(c)) return false;
  if (c != '(') fail("problem in the tree expression " + in.getPos());
  return stream2tree(c, in);
}

template <class TreeT>
void TreeIO<TreeT>::readRecords(char& c, Input& in) {
  input = &in;
  commentCallBack.comments.clear();
  in.commentCallback = &commentCallBack;
  stream2nextNode(c, -1);
  in.commentCallback = nullptr;
  if (c != ';') fail("missing ';' in tree expression " + in.getPos());
}

template <class TreeT>
bool TreeIO<TreeT>::stream2tree(char& c, Input& in) {
  readRecords(c, in);
  buildTree();
  tempNodes.clear();
  return true;
}

// On entry c is the node's first character, on return the one that follows the node. "(A,B)R;"
// gives record 0 for R with parent -1, then records 1 and 2 for A and B with parent 0.
template <class TreeT>
void TreeIO<TreeT>::stream2nextNode(char& c, const int& parentIndex) {
  // Records are addressed by position: the vector grows while the children are read.
  const int p = static_cast<int>(tempNodes.size());
  tempNodes.emplace_back();
  tempNodes[p].parentIndex = parentIndex;
  moveComments(commentCallBack.comments, tempNodes[p].comments);
  if (c == '(') {
    const int binary = parentIndex == -1 && basalTrifurcation ? 3 : 2;
    for (int k = 0;; ++k) {
      if (k >= binary) warn("multifurcation detected at " + input->getLastPos());
      nextOrFail(*input, c);
      stream2nextNode(c, p);
      if (c == ')') break;
      if (c != ',') fail("missing ')' in input tree expression " + input->getLastPos());
    }
    nextOrFail(*input, c);
    // A ';' also comes this way: getName finds no label character, puts it back and returns an
    // empty name.
    if (c != ')' && c != ',' && c != ':') {
      input->pushBack.push_back(c);
      tempNodes[p].name = input->getName();
      nextOrFail(*input, c);
    }
  } else {
    input->pushBack.push_back(c);
    tempNodes[p].name = input->getName();
    nextOrFail(*input, c);
  }
  if (c == ':') {
    tempNodes[p].branchLength = input->readNumber();
    nextOrFail(*input, c);
  }
  moveComments(commentCallBack.comments, tempNodes[p].comments);
}

template <class TreeT>
void TreeIO<TreeT>::resolveMultifurcations() {
  const std::size_t parsed = tempNodes.size();
  std::vector<std::vector<int>> children(parsed);
  for (std::size_t r = 0; r < parsed; ++r) {
    const int parent = tempNodes[r].parentIndex;
    if (parent != -1) children[parent].push_back(static_cast<int>(r));
  }
  std::size_t added = 0;
  for (const std::vector<int>& list : children) added += list.size() > 2 ? list.size() - 2 : 0;
  tempNodes.reserve(parsed + added);
  // Added records need no visit, as each is made with exactly two children.
  for (std::size_t i = 0; i < parsed; ++i) {
    if (children[i].size() <= 2) continue;
    // Record 0 is the root.
    const bool trifurcation = i == 0 && basalTrifurcation;
    ChildList list(children[i], 2 * children[i].size());
    while (list.size() > (trifurcation ? 3 : 2)) {
      const int m = static_cast<int>(tempNodes.size());
      tempNodes.emplace_back();
      tempNodes[m].parentIndex = static_cast<int>(i);
      // Two draws per new node, the first among all current children, the second among the rest.
      tempNodes[list.removeAt(drawPosition(list.size()))].parentIndex = m;
      tempNodes[list.removeAt(drawPosition(list.size()))].parentIndex = m;
      list.append(m);
    }
    if (trifurcation && list.size() == 3) {
      // No draw: which branch the unrooted tree is read from does not change the tree.
      const int m = static_cast<int>(tempNodes.size());
      tempNodes.emplace_back();
      tempNodes[m].parentIndex = 0;
      // The first removal moves the third child down to position 1, so the two calls take B and C
      // of (A,B,C).
      tempNodes[list.removeAt(1)].parentIndex = m;
      tempNodes[list.removeAt(1)].parentIndex = m;
      list.append(m);
    }
  }
}

template <class TreeT>
void TreeIO<TreeT>::linkToParent(int k, Node* node, Node* parentNode) {
  node->parent() = parentNode;
  if (parentNode->child(0) == nullptr) {
    parentNode->child(0) = node;
  } else if (parentNode->child(1) == nullptr) {
    parentNode->child(1) = node;
  } else {
    std::cout << "  node:" << k << " parent:" << tempNodes[k].parentIndex << std::endl;
    fail("buildTree: cannot connect more than 2 children to one parent");
  }
}

template <class TreeT>
bool TreeIO<TreeT>::buildTree() {
  resolveMultifurcations();
  // All nodes must exist before any is linked, since an added parent has a higher index than the
  // parsed children it takes over.
  for (TempNode& record : tempNodes) {
    createNode(record, 0);
    record.node->branchLength = record.branchLength;
    record.node->isAdditional = false;
    record.node->isDummyLeaf = false;
    this->nodes.push_back(record.node);
  }
  // Ascending order settles the sides: of two siblings the one with the lower record index becomes
  // child 0, so added nodes come after parsed ones.
  for (std::size_t k = 0; k < tempNodes.size(); ++k) {
    Node* node = tempNodes[k].node;
    if (tempNodes[k].parentIndex == -1) {
      this->root = node;
      node->parent() = nullptr;
    } else {
      linkToParent(static_cast<int>(k), node, tempNodes[tempNodes[k].parentIndex].node);
    }
  }
  for (Node* node : this->nodes) {
    if (node->isLeaf()) this->leaves.push_back(node);
  }
  return true;
}

// An unlabelled record gives a plain Node, so a dynamic_cast to NamedNode tells whether a node has
// a label.
template <class TreeT>
void TreeIO<TreeT>::createNode(TempNode& record, int) {
  if (record.name.empty()) {
    record.node = new Node();
  } else {
    record.node = new NamedNode(record.name);
  }
}

template class TreeIO<Tree<SpeciesNode, NamedSpeciesNode>>;
template class TreeIO<Tree<GeneNodeRooted, NamedGeneNodeRooted>>;
