/*
 * Checks how SpeciesMap::read turns text into a table from gene to species. A line holds either a
 * gene and its species separated by blanks, or a species, a colon and a list of genes separated by
 * semicolons; both end up in the same speciesByGene table. The tests compare that table, look
 * labels up with speciesOf, and check the messages for malformed or contradictory lines.
 */
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>

#include "support/TreeHelpers.h"
#include "treeset/SpeciesMap.h"

namespace {

SpeciesMap readMap(const std::string& text) {
  std::istringstream stream(text);
  return SpeciesMap::read(stream, "map.txt");
}

/// The entries of a map, ordered, for comparing with a table.
std::map<std::string, std::string> entries(const SpeciesMap& map) {
  return std::map<std::string, std::string>(map.speciesByGene.begin(), map.speciesByGene.end());
}

struct MapCase {
  const char* name;
  const char* text;
  std::map<std::string, std::string> expected;
};

TEST(SpeciesMapTest, BothLayoutsCommentsAndBlankLines) {
  // The layout is chosen line by line, so one file may mix both. A # starts a comment only as the
  // first non-blank character, hence the gene x#1 survives. Empty list items are dropped, and
  // "MOUSE:" adds nothing. Repeating a pair is allowed in either layout. A byte order mark is
  // removed at the start of the text only; on the second line it stays part of the gene name.
  const MapCase cases[] = {
      {"tab pairs", "g1\tHUMAN\ng2\tMOUSE\n", {{"g1", "HUMAN"}, {"g2", "MOUSE"}}},
      {"space pairs", "g1 HUMAN\n  g2    MOUSE  \n", {{"g1", "HUMAN"}, {"g2", "MOUSE"}}},
      {"mixed blanks, no final line end", "g1 \t HUMAN", {{"g1", "HUMAN"}}},
      {"carriage returns", "g1\tHUMAN\r\nHUMAN:g2\r\n", {{"g1", "HUMAN"}, {"g2", "HUMAN"}}},
      {"species lists",
       "HUMAN:g1;g2;g3\nMOUSE:m1\n",
       {{"g1", "HUMAN"}, {"g2", "HUMAN"}, {"g3", "HUMAN"}, {"m1", "MOUSE"}}},
      {"blanks and empty items in a list",
       "HUMAN : g1 ; g2;;\nMOUSE:\n",
       {{"g1", "HUMAN"}, {"g2", "HUMAN"}}},
      {"both layouts in one file",
       "HUMAN:g1;g2\ng3 MOUSE\n",
       {{"g1", "HUMAN"}, {"g2", "HUMAN"}, {"g3", "MOUSE"}}},
      {"comments and blank lines",
       "# gene\tspecies\n\n   \n  # indented comment\ng1 HUMAN\n\t\n",
       {{"g1", "HUMAN"}}},
      {"names the reader takes unquoted",
       "sp|P1|HBA-1.2 E.coli\nB-sub:x#1;y.2\n",
       {{"sp|P1|HBA-1.2", "E.coli"}, {"x#1", "B-sub"}, {"y.2", "B-sub"}}},
      {"the same pair twice", "g1 HUMAN\nHUMAN:g1\ng1\tHUMAN\n", {{"g1", "HUMAN"}}},
      {"byte order mark",
       "\xEF\xBB\xBFg1 HUMAN\n\xEF\xBB\xBFg2 MOUSE\n",
       {{"g1", "HUMAN"}, {"\xEF\xBB\xBFg2", "MOUSE"}}},
      {"empty file", "", {}},
  };
  for (const MapCase& test : cases) {
    SpeciesMap map = readMap(test.text);
    EXPECT_EQ(entries(map), test.expected) << test.name;
    EXPECT_EQ(map.fileName, "map.txt") << test.name;
  }
}

TEST(SpeciesMapTest, SpeciesOfAnUnknownLabelIsNull) {
  SpeciesMap map = readMap("g1 HUMAN\n");
  // Has to be an ASSERT, since the next line dereferences the pointer.
  ASSERT_NE(map.speciesOf("g1"), nullptr);
  EXPECT_EQ(*map.speciesOf("g1"), "HUMAN");
  EXPECT_EQ(map.speciesOf("g2"), nullptr);
  // Lookup goes from gene to species only, so a species name is as unknown as any other missing
  // label.
  EXPECT_EQ(map.speciesOf("HUMAN"), nullptr);
}

struct MapFailure {
  const char* text;
  const char* message;
};

TEST(SpeciesMapDeathTest, Failures) {
  const char* const neither =
      " of map file map.txt is neither \"gene species\" nor \"species:gene;gene\"\n";
  // The cases below store only c_str() pointers, so these strings need names to stay alive while
  // the table is used.
  const std::string lone = std::string("ERROR: line 2") + neither;
  const std::string three = std::string("ERROR: line 3") + neither;
  const std::string first = std::string("ERROR: line 1") + neither;
  const MapFailure cases[] = {
      {"g1 HUMAN\ng2\n", lone.c_str()},
      {"# c\n\ng1 HUMAN MOUSE\n", three.c_str()},
      {":g1;g2\n", first.c_str()},
      {"g1 HUMAN\ng1 MOUSE\n",
       "ERROR: gene \"g1\" is mapped to species \"HUMAN\" and \"MOUSE\" (line 2 of map file "
       "map.txt)\n"},
      {"HUMAN:g1;g2\nMOUSE:g3;g2\n",
       "ERROR: gene \"g2\" is mapped to species \"HUMAN\" and \"MOUSE\" (line 2 of map file "
       "map.txt)\n"},
  };
  for (const MapFailure& test : cases) {
    EXPECT_EXIT(readMap(test.text), ::testing::ExitedWithCode(1), exactly(test.message))
        << test.text;
  }
}

}  // namespace
