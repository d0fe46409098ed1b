/*
 * Builds the species tree and then the gene trees from one input, in the order they stand there,
 * and stops through fail when a tree is missing or malformed. For each gene tree readTrees first
 * takes the tags, which decide whether the tree is acceptable, and only then the tree itself. The
 * trees are held as raw pointers that the destructor deletes.
 */
#include "treeset/TreeSet.h"

#include <iostream>
#include <memory>
#include <string>

#include "base/Fatal.h"
#include "base/Settings.h"
#include "treeio/Input.h"

namespace {

// Additional nodes always carry two children, so only the nodes written in the text can have one.
template <class TreeT>
bool hasSingleChildNode(TreeT& tree) {
  for (auto* node : tree.nodes) {
    // The two null tests differ only when exactly one child is present, so leaves (both null) and
    // binary nodes pass.
    if (!node->isAdditional && (node->child(0) == nullptr) != (node->child(1) == nullptr)) {
      return true;
    }
  }
  return false;
}

/// Reads the tags in front of the next gene tree; the last "[&R]" or "[&U]" decides.
bool readRootedTag(Input& input) {
  // A tree without tags counts as rooted, and other comments are skipped.
  bool rooted = true;
  for (std::string comment = input.getComment(); !comment.empty(); comment = input.getComment()) {
    if (comment == "[&U]") {
      rooted = false;
    } else if (comment == "[&R]") {
      rooted = true;
    }
  }
  return rooted;
}

}  // namespace

TreeSet::~TreeSet() {
  for (GeneTreeRooted* tree : geneTrees) delete tree;
  delete speciesTree;
}

void TreeSet::readTrees(Input& input, bool noTX, bool reroot) {
  speciesTree = new SpeciesTree();
  bool read = noTX ? speciesTree->stream2tree(input) : speciesTree->stream2Speciestree(input);
  if (!read) fail("missing input for species tree " + input.getLastPos());
  if (hasSingleChildNode(*speciesTree)) fail("species tree has a node with a single child");
  if (!quiet) {
    std::cout << "input species tree of " << speciesTree->leaves.size() << " taxa" << std::endl;
  }
  for (int k = 0;; ++k) {
    const bool rooted = readRootedTag(input);
    if (!rooted && !reroot) {
      fail("Input contains unrooted gene tree(s). Please root all gene trees.");
    }
    auto tree = std::make_unique<GeneTreeRooted>();
    // Set before the read, so that the flag is in place while stream2tree builds the tree.
    tree->basalTrifurcation = reroot;
    // On a failed read the unique_ptr frees the unused tree; a tree that was read is released to
    // geneTrees.
    if (!tree->stream2tree(input)) break;
    for (GeneNodeRooted* node : tree->nodes) node->treeNumber = k;
    // Holds for a tree tagged "[&U]" too: past the check above, the tag only chooses the word
    // printed below.
    tree->isRooted = true;
    geneTrees.push_back(tree.release());
    GeneTreeRooted& added = *geneTrees.back();
    if (hasSingleChildNode(added)) {
      fail("gene tree " + std::to_string(k + 1) + " has a node with a single child");
    }
    if (!quiet) {
      std::cout << (rooted ? "rooted" : "unrooted") << " input gene tree of " << added.leaves.size()
                << " taxa" << std::endl;
    }
  }
  if (geneTrees.empty()) fail("missing input for gene trees " + input.getLastPos());
  if (!quiet) std::cout << geneTrees.size() << " input gene trees total" << std::endl;
}
