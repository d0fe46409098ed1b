/*
 * Adds up sampled events per parsed species branch and per donor, recipient and kind, then writes
 * both sums as tab-separated tables. Each call of add() only raises counters, so trees may be
 * added in any order, and the writers only read. Species nodes go through parsedLocation() first,
 * so events at nodes that are not parsed land on a parsed branch. Pairs are keyed by list
 * positions and become nodes again through the species tree's list, which must therefore keep its
 * order between adding and ranking.
 */
#include "report/BranchTotals.h"

#include <algorithm>
#include <string>

#include "report/EventTable.h"
#include "tree/GeneNode.h"
#include "tree/SpeciesTree.h"

namespace {

std::string nameOf(SpeciesNode* s) { return EventTable::escape(speciesName(s)); }

// Indexed by Kind, so the order has to follow the enum's values.
const char* const KIND_NAMES[] = {"transfer", "TL", "TX"};

}  // namespace

void BranchTotals::add(const SampledTree& sampled) {
  for (GeneNodeRooted* g : sampled.walkOrder()) {
    const SampledNode& n = sampled.at(g);
    Row& own = at(n.species);
    switch (n.event) {
      case EVENT_SPECIATION:
        ++own.speciations;
        break;
      case EVENT_DUPLICATION:
        ++own.duplications;
        break;
      case EVENT_TRANSFER:
        ++own.transfersOut;
        // One transfer raises three counters: out at the donor, in at the recipient, and the one
        // of the pair.
        ++at(n.recipient).transfersIn;
        ++pairs[{parsedLocation(n.species)->position, parsedLocation(n.recipient)->position,
                 TRANSFER}];
        break;
      // Whatever is not one of the three events above counts as a gene leaf.
      default:
        ++own.geneLeaves;
        break;
    }
    for (const LateralStep& step : n.laterals) {
      const bool tx = step.isTX();
      ++(tx ? at(step.from).txOut : at(step.from).tlOut);
      ++(tx ? at(step.to).txIn : at(step.to).tlIn);
      ++pairs[{parsedLocation(step.from)->position, parsedLocation(step.to)->position,
               tx ? TX : TL}];
    }
    for (const LossPass& pass : n.passes) ++at(pass.lost).losses;
  }
}

void BranchTotals::writeBranches(std::ostream& out, SpeciesTree& species) const {
  out << "species\tparent\tspeciations\tduplications\ttransfers_out\ttransfers_in\tTL_out\tTL_in"
         "\tTX_out\tTX_in\tlosses\tgene_leaves\n";
  writeBranch(out, parsedRoot(species.root), nullptr);
}

// Recurses once per level of the parsed tree. The parent field is left empty for the root, but its
// tab is still written.
void BranchTotals::writeBranch(std::ostream& out, SpeciesNode* v, SpeciesNode* parent) const {
  const Row& r = rows[v->index];
  out << nameOf(v) << '\t' << (parent ? nameOf(parent) : std::string()) << '\t' << r.speciations
      << '\t' << r.duplications << '\t' << r.transfersOut << '\t' << r.transfersIn << '\t'
      << r.tlOut << '\t' << r.tlIn << '\t' << r.txOut << '\t' << r.txIn << '\t' << r.losses << '\t'
      << r.geneLeaves << '\n';
  for (int i = 0; i < 2; ++i) {
    if (SpeciesNode* c = parsedChild(v, i)) writeBranch(out, c, v);
  }
}

std::vector<BranchTotals::Pair> BranchTotals::rankedPairs(SpeciesTree& species) const {
  std::vector<Pair> list;
  for (const auto& [key, count] : pairs) {
    list.push_back(Pair{species.nodes[std::get<0>(key)], species.nodes[std::get<1>(key)],
                        static_cast<Kind>(std::get<2>(key)), count});
  }
  std::sort(list.begin(), list.end(), [](const Pair& x, const Pair& y) {
    if (x.count != y.count) return x.count > y.count;
    // The tie holds references, so speciesName() has to return a reference to a lasting string
    // rather than a temporary.
    return std::tie(speciesName(x.donor), speciesName(x.recipient), x.kind) <
           std::tie(speciesName(y.donor), speciesName(y.recipient), y.kind);
  });
  return list;
}

void BranchTotals::writeTransfers(std::ostream& out, SpeciesTree& species) const {
  out << "donor\trecipient\tkind\tcount\n";
  for (const Pair& p : rankedPairs(species)) {
    out << nameOf(p.donor) << '\t' << nameOf(p.recipient) << '\t' << KIND_NAMES[p.kind] << '\t'
        << p.count << '\n';
  }
}
