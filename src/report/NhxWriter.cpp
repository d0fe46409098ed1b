/*
 * Prints a recorded gene tree as one Newick line, recursing through both children before the node
 * itself so that each label and its bracketed NHX comment follow the subtree they describe.
 * Species names are percent-escaped, gene names at most quoted.
 */
#include "report/NhxWriter.h"

#include <cstdio>
#include <cstring>

#include "tree/GeneNode.h"
#include "tree/WrittenUnquoted.h"

namespace {

std::string located(SpeciesNode* s) {
  return NhxWriter::escapeValue(speciesName(parsedLocation(s)));
}

}  // namespace

std::string NhxWriter::escapeValue(const std::string& text) {
  static const char* const special = "%:=[](),;|>'\"&";
  std::string escaped;
  for (char c : text) {
    const auto u = static_cast<unsigned char>(c);
    // The cast keeps bytes from 0x80 up out of the control range, so UTF-8 text passes unchanged,
    // while '|' becomes %7C.
    if (u <= 0x20 || u == 0x7f || std::strchr(special, c) != nullptr) {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", u);
      escaped += hex;
    } else {
      escaped += c;
    }
  }
  return escaped;
}

std::string NhxWriter::label(const std::string& name) {
  // An empty name has no offending character and comes back empty, without quotes.
  if (name.find_first_not_of(legalChars4Name) == std::string::npos) return name;
  return "'" + name + "'";
}

void NhxWriter::tree(const SampledTree& sampled) {
  node(sampled, sampled.root());
  out << ";\n";
}

void NhxWriter::node(const SampledTree& sampled, GeneNodeRooted* g) {
  if (!g->isLeaf()) {
    out << "(";
    node(sampled, g->child(0));
    out << ",";
    node(sampled, g->child(1));
    out << ")";
  }
  const SampledNode& n = sampled.at(g);
  out << label(geneNodeName(g)) << "[&&NHX:S=" << located(n.species)
      << ":D=" << (n.event == EVENT_DUPLICATION ? "Y" : "N") << ":E=" << eventName(n.event);
  if (n.event == EVENT_TRANSFER) out << ":R=" << located(n.recipient);
  if (n.arrivedByTransfer) out << ":TB=Y";
  // Steps are joined by '|' and their parts by '>'; both are escaped inside names, so splitting
  // stays unambiguous.
  if (!n.laterals.empty()) {
    out << ":LT=";
    for (std::size_t i = 0; i < n.laterals.size(); ++i) {
      const LateralStep& step = n.laterals[i];
      out << (i ? "|" : "") << (step.isTX() ? "TX" : "TL") << ">" << located(step.from) << ">"
          << located(step.to);
    }
  }
  out << ":L=" << n.passes.size() << "]";
}
