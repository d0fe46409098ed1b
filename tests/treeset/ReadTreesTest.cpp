/*
 * Checks readTrees on whole inputs: one species tree, then at least one gene tree. The fixture's
 * read captures stdout and leaves it in printed, so a test can compare the progress lines as well
 * as the returned set. Further tests cover the tags that mark a gene tree as rooted or unrooted,
 * and the messages with which reading ends the process.
 */
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>

#include "base/Settings.h"
#include "support/SettingsGuard.h"
#include "support/TreeHelpers.h"
#include "treeio/Input.h"
#include "treeset/TreeSet.h"

namespace {

/// Reads a whole input with progress lines on; keeps what was printed.
class ReadTreesTest : public ::testing::Test {
 protected:
  // Runs after the settings member is constructed, so this value replaces whatever the guard has
  // set. A test can still change it before calling read, as the quiet one does.
  void SetUp() override { quiet = false; }

  std::unique_ptr<TreeSet> read(const std::string& text, bool noTX) {
    std::istringstream stream(text);
    Input input(stream);
    auto set = std::make_unique<TreeSet>();
    testing::internal::CaptureStdout();
    // A rejected input exits inside this call, which is why failures can only be tested through
    // EXPECT_EXIT.
    set->readTrees(input, noTX);
    // Overwritten by each call, so printed has to be checked before the next read.
    printed = testing::internal::GetCapturedStdout();
    return set;
  }

  SettingsGuard settings;
  std::string printed;
};

TEST_F(ReadTreesTest, ProgressLinesAndTreeNumbers) {
  auto set = read("((a,b),c);\n(a_1,b_1);\n[&R]((a_1,b_1),c_1);\n(c_1,c_2);\n", true);
  EXPECT_EQ(printed,
            "input species tree of 3 taxa\n"
            "rooted input gene tree of 2 taxa\n"
            "rooted input gene tree of 3 taxa\n"
            "rooted input gene tree of 2 taxa\n"
            "3 input gene trees total\n");
  ASSERT_EQ(set->geneTrees.size(), 3u);
  // Tree numbers stored in the nodes start at 0, unlike those in error messages, where the second
  // gene tree is "gene tree 2".
  for (int k = 0; k < 3; ++k) {
    EXPECT_TRUE(set->geneTrees[k]->isRooted);
    for (GeneNodeRooted* node : set->geneTrees[k]->nodes) EXPECT_EQ(node->treeNumber, k);
  }
}

TEST_F(ReadTreesTest, DummyLeavesCountAsTaxaUnlessTXIsOff) {
  // The species tree has 5 parsed nodes, each bringing one dummy leaf, so 3 + 5 = 8 taxa are
  // printed. Gene trees get none and stay at 2.
  read("((a,b),c);(a,b);", false);
  EXPECT_EQ(printed,
            "input species tree of 8 taxa\n"
            "rooted input gene tree of 2 taxa\n"
            "1 input gene trees total\n");
  auto set = read("((a,b),c);(a,b);", true);
  EXPECT_EQ(set->speciesTree->nodes.size(), 5u);
  EXPECT_EQ(printed.substr(0, printed.find('\n')), "input species tree of 3 taxa");
}

TEST_F(ReadTreesTest, QuietPrintsNothing) {
  quiet = true;
  auto set = read("(a,b);(a,b);", false);
  EXPECT_EQ(printed, "");
  EXPECT_EQ(set->geneTrees.size(), 1u);
}

TEST_F(ReadTreesTest, TagsInFrontOfAGeneTree) {
  // The last of several rooting tags wins, so [&U][&R] is accepted. Only the exact text [&U] marks
  // a tree as unrooted: lower case or an inner blank makes it an ordinary comment. Tags after the
  // last tree do not add another one.
  const char* rootedInputs[] = {
      "(a,b);[&R](a,b);",  "(a,b);[&U][&R](a,b);",           "(a,b);[&u](a,b);",
      "(a,b);[ &U](a,b);", "(a,b);[other] [&R] [x]\n(a,b);", "(a,b);(a,b);[&R]",
      "(a,b);(a,b);[x]",
  };
  for (const char* text : rootedInputs) {
    auto set = read(text, true);
    EXPECT_EQ(set->geneTrees.size(), 1u) << text;
  }
}

struct FailureCase {
  const char* text;
  const char* message;
};

TEST_F(ReadTreesTest, ReadingFailures) {
  // Where a tree is missing, the position is that of the last character read: column 10 is the
  // final semicolon of "((a,b),c);". An end inside a tree is reported one past it, 16 characters
  // giving column 17. The [&U] tag is acted on before the tree behind it is parsed, so "[&U](a,b"
  // gives the rooting message, and it also counts when no tree follows.
  const FailureCase cases[] = {
      {"", "ERROR: missing input for species tree line 1 column 1\n"},
      {" [only a comment]\n", "ERROR: missing input for species tree line 1 column 18\n"},
      {"((a,b),c);", "ERROR: missing input for gene trees line 1 column 10\n"},
      {"((a,b),c);\n\n", "ERROR: missing input for gene trees line 2 column 1\n"},
      {"(a,b);[&U](a,b);",
       "ERROR: Input contains unrooted gene tree(s). Please root all gene trees.\n"},
      {"(a,b);[&R][&U](a,b);",
       "ERROR: Input contains unrooted gene tree(s). Please root all gene trees.\n"},
      {"(a,b);(a,b);(a,b);[&U]",
       "ERROR: Input contains unrooted gene tree(s). Please root all gene trees.\n"},
      {"(a,b);[&U](a,b",
       "ERROR: Input contains unrooted gene tree(s). Please root all gene trees.\n"},
      {"((a),b);(a,b);", "ERROR: species tree has a node with a single child\n"},
      {"((a));(a,b);", "ERROR: species tree has a node with a single child\n"},
      {"(a,b);(a,b);((a),b);", "ERROR: gene tree 2 has a node with a single child\n"},
      {"(a,b);(a,b);(a);", "ERROR: gene tree 2 has a node with a single child\n"},
      {"(a,b);(a,b);(a,b", "ERROR: unexpected end in the tree expression line 1 column 17\n"},
  };
  for (const FailureCase& test : cases) {
    // The message must not depend on whether the species tree gets dummy leaves.
    for (bool noTX : {false, true}) {
      EXPECT_EXIT(read(test.text, noTX), ::testing::ExitedWithCode(1), exactly(test.message))
          << test.text << " noTX " << noTX;
    }
  }
}

}  // namespace
