#pragma once

// Builds trees from Newick text for the unit tests, and small helpers to inspect them.

#include <memory>
#include <sstream>
#include <string>

#include "tree/GeneTreeRooted.h"
#include "tree/SpeciesTree.h"
#include "treeio/Input.h"

/// Reads one gene tree from text; nullptr when the text holds no tree. Indices are left at 0.
inline std::unique_ptr<GeneTreeRooted> parseGeneTree(const std::string& text) {
  std::istringstream stream(text);
  Input input(stream);
  auto tree = std::make_unique<GeneTreeRooted>();
  bool read = tree->stream2tree(input);
  tree->input = nullptr;
  if (!read) return nullptr;
  return tree;
}

/// Reads one species tree from text, with additional nodes and dummy leaves when withAdditional
/// is set (the reading used unless TX events are off); nullptr when the text holds no tree.
inline std::unique_ptr<SpeciesTree> parseSpeciesTree(const std::string& text, bool withAdditional) {
  std::istringstream stream(text);
  Input input(stream);
  auto tree = std::make_unique<SpeciesTree>();
  bool read = withAdditional ? tree->stream2Speciestree(input) : tree->stream2tree(input);
  tree->input = nullptr;
  if (!read) return nullptr;
  return tree;
}

/// Sets every node's index to its position in the nodes list, as the run does.
template <class TreeT>
void numberNodes(TreeT& tree) {
  for (std::size_t i = 0; i < tree.nodes.size(); ++i) tree.nodes[i]->index = static_cast<int>(i);
}

/// The first node in nodes order whose name is name; nullptr when there is none.
template <class TreeT>
auto findNode(TreeT& tree, const std::string& name) -> typename TreeT::Node* {
  for (auto* node : tree.nodes) {
    auto* named = dynamic_cast<typename TreeT::NamedNode*>(node);
    if (named && named->name() == name) return node;
  }
  return nullptr;
}

/// The name of a node, or "" for an unnamed gene node.
template <class Node>
std::string nameOf(Node* node) {
  auto* named = dynamic_cast<NodeID*>(node);
  return named ? named->name() : std::string();
}

/// The gene tree in Newick, as the run writes it (without the ';'); numbers the nodes first.
inline std::string geneNewick(GeneTreeRooted& tree) {
  numberNodes(tree);
  std::ostringstream out;
  tree.genesubtree2newickDFS(out, tree.root);
  return out.str();
}

/// The species tree in Newick, as the run writes it (without the ';').
inline std::string speciesNewick(SpeciesTree& tree) {
  std::ostringstream out;
  tree.subtree2newickDFS(out, tree.root);
  return out.str();
}

/// A regular expression (POSIX extended, as death tests use) that matches exactly text.
inline std::string exactly(const std::string& text) {
  std::string pattern = "^";
  for (char c : text) {
    if (std::string("\\^$.|?*+()[]{}").find(c) != std::string::npos) pattern += '\\';
    pattern += c;
  }
  return pattern + "$";
}
