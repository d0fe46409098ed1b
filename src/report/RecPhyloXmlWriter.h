#pragma once

#include <ostream>
#include <string>

#include "report/SampledTree.h"

class SpeciesTree;

/// Writes one recPhyloXML document: the parsed species tree, then one reconciled gene tree per
/// sampled reconciliation, in the loss-explicit form of the format (a lineage passing a species
/// node with one side lost is a speciation clade with a LOSS clade).
class RecPhyloXmlWriter {
 public:
  explicit RecPhyloXmlWriter(std::ostream& stream) : out(stream) {}

  void begin(SpeciesTree& species);
  void tree(const SampledTree& sampled);
  void end();

  /// Text as XML character data or attribute value: markup characters and the white space an
  /// attribute would normalise become character references.
  static std::string escape(const std::string& text);

 private:
  void speciesClade(SpeciesNode* v, int depth);
  void lineage(const SampledTree& sampled, GeneNodeRooted* g, std::size_t pass, int depth);
  void geneClade(const SampledTree& sampled, GeneNodeRooted* g, int depth);
  void lossClade(SpeciesNode* lost, int depth);
  std::ostream& line(int depth);

  std::ostream& out;
};
