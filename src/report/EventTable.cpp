/*
 * Writes one tab-separated row per event of a sampled tree, following the walk order of its gene
 * nodes. tree() chooses the events and their order, and row() formats each one, escaping the names
 * so that they cannot break the columns.
 */
#include "report/EventTable.h"

#include "tree/GeneNode.h"

// Escaping the backslash too keeps the result reversible: a name with a backslash followed by n
// stays distinct from one with a line feed.
std::string EventTable::escape(const std::string& text) {
  std::string escaped;
  for (char c : text) {
    switch (c) {
      case '\\':
        escaped += "\\\\";
        break;
      case '\t':
        escaped += "\\t";
        break;
      case '\n':
        escaped += "\\n";
        break;
      case '\r':
        escaped += "\\r";
        break;
      default:
        escaped += c;
    }
  }
  return escaped;
}

void EventTable::header() { out << "tree\tgene_node\tevent\tspecies\ton_branch\trecipient\n"; }

void EventTable::row(int tree, GeneNodeRooted* g, const char* event, SpeciesNode* s,
                     bool onBranchFlag, SpeciesNode* recipient) {
  out << tree << '\t' << escape(geneNodeName(g)) << '\t' << event << '\t'
      << escape(speciesName(parsedLocation(s))) << '\t' << (onBranchFlag ? "yes" : "no") << '\t';
  // Without a recipient the last field is empty, but the tab before it is already written, so the
  // number of fields stays the same.
  if (recipient) out << escape(speciesName(parsedLocation(recipient)));
  out << '\n';
}

void EventTable::tree(const SampledTree& sampled) {
  const int k = sampled.tree() + 1;
  for (GeneNodeRooted* g : sampled.walkOrder()) {
    const SampledNode& n = sampled.at(g);
    row(k, g, eventName(n.event), n.species, onBranch(n.species), n.recipient);
    // The report prints a chain of TL/TX events from its far end back.
    for (auto step = n.laterals.rbegin(); step != n.laterals.rend(); ++step) {
      row(k, g, step->isTX() ? "TX" : "TL", step->from, onBranch(step->from), step->to);
    }
    // The species column names the lost node, while the branch flag is taken from the place the
    // lineage passed.
    for (const LossPass& pass : n.passes) row(k, g, "loss", pass.lost, onBranch(pass.at), nullptr);
  }
}
