#pragma once

#include <ostream>
#include <string>

#include "report/SampledTree.h"

/// Writes one line per sampled reconciliation: the gene tree in Newick with an NHX comment on every
/// node (its species, whether it is a duplication, its event, transfer recipient, lateral events
/// and losses above it).
class NhxWriter {
 public:
  explicit NhxWriter(std::ostream& stream) : out(stream) {}

  void tree(const SampledTree& sampled);

  /// A value inside an NHX comment: '%', the characters NHX and Newick give a meaning to, white
  /// space and control characters become %XX (two hex digits, as in URLs).
  static std::string escapeValue(const std::string& text);
  /// A node label: unchanged when every character is a letter, digit or '_', else in single
  /// quotes (names hold no quote characters), as the report's Newick lines write names.
  static std::string label(const std::string& name);

 private:
  void node(const SampledTree& sampled, GeneNodeRooted* g);

  std::ostream& out;
};
