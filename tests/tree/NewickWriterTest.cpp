/*
 * Reads Newick text into gene and species trees, writes each tree back and compares the result
 * with the expected text. Labels survive the round trip, while branch lengths and bracketed
 * comments are dropped.
 */
#include <gtest/gtest.h>

#include <string>

#include "support/TreeHelpers.h"
#include "tree/WrittenUnquoted.h"

namespace {

struct WriterCase {
  const char* text;
  const char* written;
};

// An inner gene node is written as m and its index plus one, then its own label: x in ((a,b)x,c)
// sits at index 1 and becomes m2x. A label with a character outside legalChars4Name, such as the
// dash in a-b, is put in single quotes.
TEST(NewickWriterTest, GeneTrees) {
  const WriterCase cases[] = {
      {"((a,b),c);", "((a,b)m2,c)m1"},
      {"((a,b)x,c);", "((a,b)m2x,c)m1"},
      {"('a-b',c_1);", "('a-b',c_1)m1"},
      {"(a,);", "(a,)m1"},
      {"((a));", "((a)m2)m1"},
      {"(a:1[c],b:2)r:3;", "(a,b)m1r"},
      {"('a b',\"x.y\");", "('a b','x.y')m1"},
      // Read unquoted or quoted, a name is the same name and is written as it always was.
      {"((A_x.1,B_1),C_1);", "(('A_x.1',B_1)m2,C_1)m1"},
      {"(('A_x.1',B_1),C_1);", "(('A_x.1',B_1)m2,C_1)m1"},
      {"(a-b:1e-06,c_1)0.95;", "('a-b',c_1)m1'0.95'"},
  };
  for (const WriterCase& test : cases) {
    auto tree = parseGeneTree(test.text);
    EXPECT_EQ(geneNewick(*tree), test.written) << test.text;
  }
}

// An unlabelled species node is written as n and a number, but a labelled one keeps just its
// label, unlike a gene node.
TEST(NewickWriterTest, SpeciesTreesLookTheSameWithOrWithoutAdditionalNodes) {
  const WriterCase cases[] = {
      {"((a,b),c);", "((a,b)n2,c)n1"},
      {"((a,b)x,'c d');", "((a,b)x,'c d')n1"},
      {"((a),b);", "((a)n2,b)n1"},
      {"((E.coli,B-sub)95,c);", "(('E.coli','B-sub')95,c)n1"},
  };
  for (const WriterCase& test : cases) {
    for (bool withAdditional : {false, true}) {
      auto tree = parseSpeciesTree(test.text, withAdditional);
      EXPECT_EQ(speciesNewick(*tree), test.written) << test.text << " " << withAdditional;
    }
  }
}

TEST(NewickWriterTest, NullSubtreeWritesNothing) {
  GeneTreeRooted gene;
  SpeciesTree species;
  std::ostringstream out;
  gene.genesubtree2newickDFS(out, gene.root);
  species.subtree2newickDFS(out, species.root);
  EXPECT_EQ(out.str(), "");
}

TEST(NewickWriterTest, LabelCharacters) {
  EXPECT_EQ(legalChars4Name, "abcdefghijklmnopqrtsuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_");
}

}  // namespace
