/*
 * Reads a text file that assigns genes to species and answers lookups by gene label. read hands
 * each line with its number to a MapReader, which picks one of two layouts line by line and sends
 * each gene with its species through add. The layouts may therefore be mixed in one file, and add
 * finds contradictions across all of it. speciesOf then looks up the exact label.
 */
#include "treeset/SpeciesMap.h"

#include <string>
#include <vector>

#include "base/Fatal.h"

namespace {

const char* const BLANKS = " \t\r\n\x0c";

std::string trimmed(const std::string& text) {
  const std::string::size_type first = text.find_first_not_of(BLANKS);
  if (first == std::string::npos) return std::string();
  return text.substr(first, text.find_last_not_of(BLANKS) - first + 1);
}

/// The runs of non-blank characters of text.
std::vector<std::string> fields(const std::string& text) {
  std::vector<std::string> result;
  std::string::size_type at = text.find_first_not_of(BLANKS);
  while (at != std::string::npos) {
    const std::string::size_type end = text.find_first_of(BLANKS, at);
    result.push_back(text.substr(at, end == std::string::npos ? end : end - at));
    // After a field that ends the text, end is npos; a search from there gives npos again and ends
    // the loop.
    at = text.find_first_not_of(BLANKS, end);
  }
  return result;
}

class MapReader {
 public:
  explicit MapReader(SpeciesMap& target) : map(target) {}

  void readLine(const std::string& raw, long lineNumber) {
    const std::string line = trimmed(raw);
    // A '#' marks a remark only as the first non-blank character; elsewhere it is read as data.
    if (line.empty() || line[0] == '#') return;
    // A ':' cannot stand in an unquoted Newick label, so it marks the species:genes layout.
    const std::string::size_type colon = line.find(':');
    if (colon != std::string::npos) {
      readList(line, colon, lineNumber);
    } else {
      readPair(line, lineNumber);
    }
  }

 private:
  void readList(const std::string& line, std::string::size_type colon, long lineNumber) {
    const std::string species = trimmed(line.substr(0, colon));
    if (species.empty()) malformed(lineNumber);
    std::string::size_type start = colon + 1;
    for (;;) {
      const std::string::size_type end = line.find(';', start);
      const std::string gene =
          trimmed(line.substr(start, end == std::string::npos ? end : end - start));
      // "S: a; b;" adds a and b for S. The empty piece after the last ';' is passed over, so "S:"
      // alone is accepted and adds nothing.
      if (!gene.empty()) add(gene, species, lineNumber);
      if (end == std::string::npos) return;
      start = end + 1;
    }
  }

  void readPair(const std::string& line, long lineNumber) {
    const std::vector<std::string> pair = fields(line);
    // Names with inner blanks fail here; only the list layout can hold them.
    if (pair.size() != 2) malformed(lineNumber);
    add(pair[0], pair[1], lineNumber);
  }

  [[noreturn]] void malformed(long lineNumber) {
    fail("line " + std::to_string(lineNumber) + " of map file " + map.fileName +
         " is neither \"gene species\" nor \"species:gene;gene\"");
  }

  /// The same pair twice is harmless (maps are often concatenated); two species for one label is
  /// a contradiction no choice of ours would resolve.
  void add(const std::string& gene, const std::string& species, long lineNumber) {
    // emplace leaves an existing entry as it is, so the species given first can be compared and
    // named in the message.
    auto inserted = map.speciesByGene.emplace(gene, species);
    if (inserted.second || inserted.first->second == species) return;
    fail("gene \"" + gene + "\" is mapped to species \"" + inserted.first->second + "\" and \"" +
         species + "\" (line " + std::to_string(lineNumber) + " of map file " + map.fileName + ")");
  }

  SpeciesMap& map;
};

}  // namespace

SpeciesMap SpeciesMap::read(std::istream& in, const std::string& fileName) {
  SpeciesMap map;
  map.fileName = fileName;
  MapReader reader(map);
  std::string line;
  long lineNumber = 0;
  while (std::getline(in, line)) {
    // Spreadsheet exports often start with a byte order mark, which is no part of the first name.
    if (lineNumber == 0 && line.compare(0, 3, "\xEF\xBB\xBF") == 0) line.erase(0, 3);
    reader.readLine(line, ++lineNumber);
  }
  // getline stops both at the end and on a read error; bad() tells a broken read from a finished
  // one.
  if (in.bad()) fail("cannot read map file " + fileName);
  return map;
}

// The result points into this map and must not outlive it; null means that the label has no entry.
const std::string* SpeciesMap::speciesOf(const std::string& label) const {
  auto found = speciesByGene.find(label);
  return found == speciesByGene.end() ? nullptr : &found->second;
}
