#pragma once

#include <ostream>
#include <string>

#include "report/SampledTree.h"

/// Writes the events of every sampled reconciliation as tab-separated rows: per gene node, in the
/// report's order, its own event, its TL/TX events, then the losses on the lineage above it.
class EventTable {
 public:
  explicit EventTable(std::ostream& stream) : out(stream) {}

  void header();
  void tree(const SampledTree& sampled);

  /// A field of a tab-separated row: backslash, tab, line feed and carriage return become \\, \t,
  /// \n and \r, so a row stays one line of the right number of fields.
  static std::string escape(const std::string& text);

 private:
  void row(int tree, GeneNodeRooted* g, const char* event, SpeciesNode* s, bool onBranchFlag,
           SpeciesNode* recipient);

  std::ostream& out;
};
