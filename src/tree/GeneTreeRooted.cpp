/*
 * Writes a subtree as nested brackets by recursion, children before their parent's number and
 * label; a null node writes nothing.
 */
#include "tree/GeneTreeRooted.h"

void GeneTreeRooted::genesubtree2newickDFS(std::ostream& os, GeneNodeRooted*& node) {
  if (!node) return;
  if (node->child(0) || node->child(1)) {
    os << "(";
    genesubtree2newickDFS(os, node->child(0));
    if (node->child(1)) os << ",";
    genesubtree2newickDFS(os, node->child(1));
    os << ")m" << node->index + 1;
  }
  if (auto* named = dynamic_cast<NamedGeneNodeRooted*>(node)) namednode2newick(os, *named);
}
