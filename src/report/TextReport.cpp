/*
 * Turns the calls made for one reconciliation into lines of text. Each handler writes straight to
 * the stream, so the lines stand in the order of the calls. Placements and laterals both add
 * parentPart to the species name, and only a transfer asks the engine for a species node, that of
 * its recipient.
 */
#include "report/TextReport.h"

#include "tree/GeneNode.h"

namespace {

std::string geneName(GeneNodeRooted* g) {
  const std::string* label = geneLabel(g);
  return label ? *label : std::string();
}

// Lets parentPart name a parent that does not exist: a null node prints as None.
std::string nameOrNone(SpeciesNode* s) { return s ? speciesName(s) : std::string("None"); }

}  // namespace

std::string TextReport::parentPart(SpeciesNode* s) {
  if (s->isDummyLeaf) return ", Edge, Parent = " + nameOrNone(s->parent()->parent());
  if (s->isAdditional) return ", Parent = " + nameOrNone(s->parent());
  return "";
}

void TextReport::leaf(GeneNodeRooted* g) { out << std::endl << geneName(g) << ": Leaf Node"; }

void TextReport::placement(GeneNodeRooted* g, SpeciesNode* s, const PlacementChoice& record) {
  std::string where = speciesName(s) + parentPart(s);
  // Index 4 gives m5, the same number genesubtree2newickDFS writes, so a line can be matched to
  // its node in the tree.
  std::string label = "m" + std::to_string(g->index + 1) + " = LCA[" + geneName(g->leftmostLeaf) +
                      ", " + geneName(g->rightmostLeaf) + "]: ";
  switch (record.event) {
    case EVENT_SPECIATION:
      out << std::endl << label << "Speciation, Mapping --> " << where;
      break;
    case EVENT_DUPLICATION:
      out << std::endl << label << "Duplication, Mapping --> " << where;
      break;
    case EVENT_TRANSFER:
      out << std::endl
          << label << "Transfer, Mapping --> " << where << ", Recipient --> "
          << speciesName(engine.speciesAt(record.recipient()));
      break;
    // Other events write nothing, not even the line end, which is why each case writes its own.
    default:
      break;
  }
}

void TextReport::lateral(GeneNodeRooted* g, SpeciesNode* s, SpeciesNode* recipient) {
  const char* kind = s->isDummyLeaf ? "TX" : "TL";
  out << std::endl;
  if (g->isLeaf()) {
    out << geneName(g) << ": Dummy Node, " << kind;
  } else {
    int k = g->index + 1;
    out << "d" << k << " = Dummy Node[m" << k << "], " << kind;
  }
  out << ", Mapping --> " << speciesName(s) << parentPart(s) << ", Recipient --> "
      << speciesName(recipient);
}
