#pragma once

#include <istream>
#include <string>
#include <unordered_map>

/// The species of every gene leaf label, read from a mapping file for labels that do not start
/// with their species name.
struct SpeciesMap {
  /// Reads one entry per line, in either layout: a gene label and its species separated by tabs
  /// or spaces, or a species, ':' and its gene labels separated by ';'. Lines whose first
  /// non-blank character is '#' and blank lines are skipped. Ends the process on a line of
  /// neither layout, on a label mapped to two species, and on a read error; fileName names the
  /// file in those messages and in the leaf mapping's.
  static SpeciesMap read(std::istream& in, const std::string& fileName);

  /// The species of label; null when the map does not name label.
  const std::string* speciesOf(const std::string& label) const;

  std::string fileName;
  std::unordered_map<std::string, std::string> speciesByGene;
};
