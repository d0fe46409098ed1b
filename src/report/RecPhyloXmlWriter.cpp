/*
 * Streams an XML document whose root element stays open between calls: begin() writes the header
 * and species tree, each tree() call appends one gene tree, and end() closes the root, so they
 * must run in that order. Within a gene tree, lineage() and geneClade() call each other: the first
 * nests one clade per recorded loss on the way down, the second writes the node's own events and
 * starts a lineage for each child.
 */
#include "report/RecPhyloXmlWriter.h"

#include "tree/GeneNode.h"
#include "tree/SpeciesTree.h"

namespace {

std::string located(SpeciesNode* s) {
  return RecPhyloXmlWriter::escape(speciesName(parsedLocation(s)));
}

/// The format's tag for a gene node's own event; a transfer is a branching out of the donor.
const char* ownEventTag(int8_t event) {
  return event == EVENT_TRANSFER ? "branchingOut" : eventName(event);
}

}  // namespace

std::string RecPhyloXmlWriter::escape(const std::string& text) {
  std::string escaped;
  escaped.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&':
        escaped += "&amp;";
        break;
      case '<':
        escaped += "&lt;";
        break;
      case '>':
        escaped += "&gt;";
        break;
      case '"':
        escaped += "&quot;";
        break;
      case '\'':
        escaped += "&apos;";
        break;
      case '\t':
        escaped += "&#9;";
        break;
      case '\n':
        escaped += "&#10;";
        break;
      case '\r':
        escaped += "&#13;";
        break;
      // Tab, newline and carriage return have their own cases above, so only the remaining control
      // characters are replaced here. The cast matters where char is signed: without it the bytes
      // of multi-byte UTF-8 characters would be negative and be replaced too.
      default:
        // XML 1.0 has no way to write the other control characters at all.
        if (static_cast<unsigned char>(c) < 0x20) {
          escaped += "\xEF\xBF\xBD";
        } else {
          escaped += c;
        }
    }
  }
  return escaped;
}

// Indents by two spaces per level, so depth 3 gives six, and returns the stream so that the caller
// can finish the line.
std::ostream& RecPhyloXmlWriter::line(int depth) { return out << std::string(2 * depth, ' '); }

void RecPhyloXmlWriter::begin(SpeciesTree& species) {
  out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<recPhylo>\n";
  line(1) << "<spTree>\n";
  line(2) << "<phylogeny>\n";
  speciesClade(parsedRoot(species.root), 3);
  line(2) << "</phylogeny>\n";
  line(1) << "</spTree>\n";
}

void RecPhyloXmlWriter::speciesClade(SpeciesNode* v, int depth) {
  line(depth) << "<clade><name>" << escape(speciesName(v)) << "</name>";
  if (v->isLeaf()) {
    out << "</clade>\n";
    return;
  }
  out << "\n";
  for (int i = 0; i < 2; ++i) {
    // A parsed child can be null, in which case that side is left out.
    if (SpeciesNode* c = parsedChild(v, i)) speciesClade(c, depth + 1);
  }
  line(depth) << "</clade>\n";
}

void RecPhyloXmlWriter::tree(const SampledTree& sampled) {
  line(1) << "<recGeneTree>\n";
  line(2) << "<phylogeny rooted=\"true\">\n";
  lineage(sampled, sampled.root(), 0, 3);
  line(2) << "</phylogeny>\n";
  line(1) << "</recGeneTree>\n";
}

// Writes the passes from index `pass` on, each clade enclosing the next, then the gene node
// itself. With two passes the result is two nested speciation clades, each beside its own LOSS
// clade, and the gene clade innermost. A node without passes goes straight to geneClade().
void RecPhyloXmlWriter::lineage(const SampledTree& sampled, GeneNodeRooted* g, std::size_t pass,
                                int depth) {
  const SampledNode& node = sampled.at(g);
  if (pass == node.passes.size()) {
    geneClade(sampled, g, depth);
    return;
  }
  const LossPass& p = node.passes[pass];
  line(depth) << "<clade>\n";
  // Adding the species keeps the clades of one lineage apart, as each pass is at a different
  // species node.
  line(depth + 1) << "<name>" << escape(geneNodeName(g)) << "." << located(p.at) << "</name>\n";
  line(depth + 1) << "<eventsRec><speciation speciesLocation=\"" << located(p.at)
                  << "\"/></eventsRec>\n";
  // The two sides in species order, so that a viewer draws them where the species tree has them.
  const bool lostFirst = p.at->child(0) == p.lost;
  if (lostFirst) lossClade(p.lost, depth + 1);
  lineage(sampled, g, pass + 1, depth + 1);
  if (!lostFirst) lossClade(p.lost, depth + 1);
  line(depth) << "</clade>\n";
}

void RecPhyloXmlWriter::lossClade(SpeciesNode* lost, int depth) {
  line(depth) << "<clade><name>LOSS</name><eventsRec><loss speciesLocation=\"" << located(lost)
              << "\"/></eventsRec></clade>\n";
}

void RecPhyloXmlWriter::geneClade(const SampledTree& sampled, GeneNodeRooted* g, int depth) {
  const SampledNode& node = sampled.at(g);
  line(depth) << "<clade>\n";
  line(depth + 1) << "<name>" << escape(geneNodeName(g)) << "</name>\n";
  line(depth + 1) << "<eventsRec>\n";
  // SampledTree records no passes for a lineage that arrived by transfer, so this clade is the
  // first of its lineage and the arrival comes ahead of its other events.
  if (node.arrivedByTransfer) {
    line(depth + 2) << "<transferBack destinationSpecies=\"" << located(node.arrival) << "\"/>\n";
  }
  // The steps are stored in the order the lineage takes them, so each departure is followed by its
  // landing, and a chain reads from its first species to its last before the node's own event.
  for (const LateralStep& step : node.laterals) {
    line(depth + 2) << "<branchingOutLoss speciesLocation=\"" << located(step.from) << "\"/>\n";
    line(depth + 2) << "<transferBack destinationSpecies=\"" << located(step.to) << "\"/>\n";
  }
  line(depth + 2) << "<" << ownEventTag(node.event) << " speciesLocation=\""
                  << located(node.species) << "\"/>\n";
  line(depth + 1) << "</eventsRec>\n";
  if (!g->isLeaf()) {
    lineage(sampled, g->child(0), 0, depth + 1);
    lineage(sampled, g->child(1), 0, depth + 1);
  }
  line(depth) << "</clade>\n";
}

void RecPhyloXmlWriter::end() { out << "</recPhylo>\n"; }
