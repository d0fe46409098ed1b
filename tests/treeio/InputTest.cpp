/*
 * Drives Input over short texts held in memory, from single characters up to comments, labels and
 * numbers. The reader carries its position, the characters given back and the comment callback
 * from one call to the next. The table tests therefore read one item and then drain the input with
 * nextAnyChar, which shows exactly where the item ended.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "support/TreeHelpers.h"
#include "treeio/Input.h"
#include "treeio/LabelCharacters.h"

namespace {

/// An Input over a fixed text.
struct TextInput {
  // Members are initialised in the order of their declaration, so stream has to stay declared
  // before input, which is built over it.
  explicit TextInput(const std::string& text) : stream(text), input(stream) {}
  std::istringstream stream;
  Input input;
};

// Copies each reported comment, brackets included, in the order of the reports.
struct Collector : InputCommentCallbackBase {
  void commentFound(std::string& comment) override { seen.push_back(comment); }
  std::vector<std::string> seen;
};

TEST(InputTest, WhitespaceMovesLineAndColumn) {
  TextInput text(" \t\n(");
  char c = 0;
  ASSERT_TRUE(text.input.nextAnyChar(c));
  EXPECT_EQ(c, '(');
  EXPECT_EQ(text.input.getPos(), "line 2 column 2");
  EXPECT_EQ(text.input.getLastPos(), "line 2 column 1");
  EXPECT_FALSE(text.input.nextAnyChar(c));
  EXPECT_EQ(c, '(');
}

// The form feed is skipped but the vertical tab is delivered, so the reader's idea of a blank is
// narrower than that of isspace().
TEST(InputTest, VerticalTabIsNotWhitespace) {
  TextInput text("\x0c\v");
  char c = 0;
  ASSERT_TRUE(text.input.nextAnyChar(c));
  EXPECT_EQ(c, '\v');
}

// After x the position is column 2. The given back b and a are read first and do not move it; y
// comes from the text itself and moves it to column 3.
TEST(InputTest, GivenBackCharactersComeLastInFirstOutAndKeepThePosition) {
  TextInput text("xy");
  char c = 0;
  ASSERT_TRUE(text.input.nextAnyChar(c));
  text.input.pushBack.push_back('a');
  text.input.pushBack.push_back('b');
  std::string read;
  while (text.input.nextAnyChar(c)) {
    read += c;
    if (read.size() == 2) {
      EXPECT_EQ(text.input.getPos(), "line 1 column 2");
    }
  }
  EXPECT_EQ(read, "bay");
  EXPECT_EQ(text.input.getPos(), "line 1 column 3");
}

TEST(InputTest, SkippedCommentGoesToTheCallbackAfterTheNextCharacter) {
  TextInput text("[&R] (");
  Collector collector;
  text.input.commentCallback = &collector;
  char c = 0;
  ASSERT_TRUE(text.input.nextAnyChar(c));
  EXPECT_EQ(c, '(');
  EXPECT_EQ(collector.seen, std::vector<std::string>{"[&R]"});
}

TEST(InputTest, CommentWithoutCallbackIsDropped) {
  TextInput text("[a]x");
  char c = 0;
  ASSERT_TRUE(text.input.nextAnyChar(c));
  EXPECT_EQ(c, 'x');
}

// The character fetched after a comment is returned without another check for a bracket. Once
// given back it is examined afresh, so [b] is then skipped and reported like any comment.
TEST(InputTest, BracketRightAfterACommentIsAnOrdinaryCharacterUntilGivenBack) {
  TextInput text("[a][b]x");
  Collector collector;
  text.input.commentCallback = &collector;
  char c = 0;
  ASSERT_TRUE(text.input.nextAnyChar(c));
  EXPECT_EQ(c, '[');
  text.input.pushBack.push_back(c);
  ASSERT_TRUE(text.input.nextAnyChar(c));
  EXPECT_EQ(c, 'x');
  EXPECT_EQ(collector.seen, (std::vector<std::string>{"[a]", "[b]"}));
}

// A comment is reported only when a character follows it, so even the complete "[closed]" at the
// end of the text reaches no callback.
TEST(InputTest, CommentCutOffByTheEndYieldsNothing) {
  for (const char* source : {"[never closed", "[closed]"}) {
    TextInput text(source);
    Collector collector;
    text.input.commentCallback = &collector;
    char c = 0;
    EXPECT_FALSE(text.input.nextAnyChar(c)) << source;
    EXPECT_TRUE(collector.seen.empty()) << source;
  }
}

struct CommentCase {
  const char* source;
  const char* comment;
  const char* rest;  ///< what nextAnyChar yields afterwards
};

// getComment skips leading blanks and returns one comment, or an empty string with the next
// character left unread. A comment cut off by the end still comes back, with the closing bracket
// added. In the third case [c] is not returned; the later nextAnyChar skips it.
TEST(InputTest, GetComment) {
  const CommentCase cases[] = {
      {"  [&U] (", "[&U]", "("}, {"(", "", "("}, {"[a b]\n[c]x", "[a b]", "x"},
      {"[cut", "[cut]", ""},     {"", "", ""},
  };
  for (const CommentCase& test : cases) {
    TextInput text(test.source);
    EXPECT_EQ(text.input.getComment(), test.comment) << test.source;
    // Comment skipping has to be on again after each call, also when no comment was found or the
    // text ran out.
    EXPECT_TRUE(text.input.commentsEnabled);
    std::string rest;
    char c = 0;
    while (text.input.nextAnyChar(c)) rest += c;
    EXPECT_EQ(rest, test.rest) << test.source;
  }
}

TEST(InputTest, UnquotedLabelCharactersAreAllButBlanksControlsAndPunctuation) {
  std::string rejected;
  // The loop counts in int because a char cannot go through all 256 values and then stop. The
  // rejected bytes are gathered in ascending order, so the expected text lists them that way too;
  // bytes from 0x80 up are accepted.
  for (int byte = 0; byte < 256; ++byte) {
    const char c = static_cast<char>(byte);
    if (!isUnquotedLabelChar(c)) rejected += c;
  }
  std::string expected;
  for (int byte = 0; byte <= ' '; ++byte) expected += static_cast<char>(byte);
  expected += "\"'(),:;[]\x7f";
  EXPECT_EQ(rejected, expected);
}

struct TokenCase {
  const char* source;
  const char* label;
  const char* rest;  ///< the characters nextAnyChar yields afterwards
};

// Outside quotes, blanks and comments vanish from a label, so "ab cd" reads as abcd. Inside quotes
// everything is kept, and either kind of quote closes the label, whichever opened it. A quote in
// the middle of an unquoted label ends it and stays unread.
TEST(InputTest, GetName) {
  const TokenCase cases[] = {
      {"ab cd,", "abcd", ","},
      {"a[note]b:1", "ab", ":1"},
      {"'a b,c')", "a b,c", ")"},
      {"\"mixed'x", "mixed", "x"},
      {"'line\nbreak'", "line\nbreak", ""},
      {"'cut off", "cut off", ""},
      {",a", "", ",a"},
      {";", "", ";"},
      {"A_9z", "A_9z", ""},
      {"a-b", "a-b", ""},
      {"\xe9t\xe9", "\xe9t\xe9", ""},
      {"A_x.1,", "A_x.1", ","},
      {"-0.5)", "-0.5", ")"},
      {".hidden:1", ".hidden", ":1"},
      {"95", "95", ""},
      {"sp|P12345|HBA_HUMAN;", "sp|P12345|HBA_HUMAN", ";"},
      {"a=b&c/d\\e{f}<g>*h!?~`@#$%^+", "a=b&c/d\\e{f}<g>*h!?~`@#$%^+", ""},
      {"x'y'", "x", "'y'"},
      {"x\"y", "x", "\"y"},
      {"a]b", "a", "]b"},
      {"a(b", "a", "(b"},
      {"a\vb", "a", "\vb"},
      {"a\x7f", "a", "\x7f"},
      {"", "", ""},
  };
  for (const TokenCase& test : cases) {
    TextInput text(test.source);
    EXPECT_EQ(text.input.getName(), test.label) << test.source;
    std::string rest;
    char c = 0;
    while (text.input.nextAnyChar(c)) rest += c;
    EXPECT_EQ(rest, test.rest) << test.source;
  }
}

struct NumberCase {
  const char* source;
  double value;
  const char* rest;
};

// Blanks, comments and enclosing quotes do not break a number: "+3[c]0" is 30 and "1 e 2" is 100.
// A letter that cannot continue the number is left unread, as the second e in "1e5e3" is. Empty
// input gives 0.
TEST(InputTest, ReadNumber) {
  const NumberCase cases[] = {
      {"1.5,", 1.5, ","},
      {"- 2,", -2, ","},
      {"'2.5'", 2.5, ""},
      {"' 7 ')", 7, ")"},
      {"1e-5", 1e-5, ""},
      {"+3[c]0)", 30, ")"},
      {"", 0, ""},
      {"'1e3'", 1000, ""},
      {"1e-06,", 1e-06, ","},
      {"2.5E+3)", 2500, ")"},
      {"-1.2e-3;", -1.2e-3, ";"},
      {"1.e5,", 1e5, ","},
      {"7E2 ,", 700, ","},
      {"1 e 2,", 100, ","},
      {"1e5e3", 1e5, "e3"},
      {"1.5x", 1.5, "x"},
  };
  for (const NumberCase& test : cases) {
    TextInput text(test.source);
    // The comparison is exact, so the result must be the same double as the literal, not just
    // close to it.
    EXPECT_EQ(text.input.readNumber(), test.value) << test.source;
    std::string rest;
    char c = 0;
    while (text.input.nextAnyChar(c)) rest += c;
    EXPECT_EQ(rest, test.rest) << test.source;
  }
}

struct BadNumberCase {
  const char* source;
  const char* message;
};

// The position is the one after the last character consumed. In "1.2.3," the comma is column 6, so
// the message says 7; without the comma the text ends and it says 6.
TEST(InputDeathTest, MalformedNumberEndsTheProgramAtTheNextUnreadPosition) {
  const BadNumberCase cases[] = {
      {"1.2.3", "ERROR: cannot read numeric value at line 1 column 6\n"},
      {"1.2.3,", "ERROR: cannot read numeric value at line 1 column 7\n"},
      {",", "ERROR: cannot read numeric value at line 1 column 2\n"},
      {"\n\nx", "ERROR: cannot read numeric value at line 3 column 2\n"},
      {"'2 x'", "ERROR: cannot read numeric value at line 1 column 6\n"},
      {"-", "ERROR: cannot read numeric value at line 1 column 2\n"},
      // A mark that does not follow a mantissa ends the number where any letter would.
      {"e5", "ERROR: cannot read numeric value at line 1 column 2\n"},
      {"-e5", "ERROR: cannot read numeric value at line 1 column 3\n"},
      {"1-e5", "ERROR: cannot read numeric value at line 1 column 4\n"},
      {"1.5e,", "ERROR: cannot read numeric value at line 1 column 6\n"},
      {"1e+,", "ERROR: cannot read numeric value at line 1 column 5\n"},
      {"1e2.5,", "ERROR: cannot read numeric value at line 1 column 7\n"},
  };
  for (const BadNumberCase& test : cases) {
    // The block runs in a child process, so its exit leaves the test program running. Both exit
    // status 1 and the whole error text have to match.
    EXPECT_EXIT(
        {
          TextInput text(test.source);
          text.input.readNumber();
        },
        ::testing::ExitedWithCode(1), exactly(test.message))
        << test.source;
  }
}

TEST(InputTest, LongLabelAndLongWhitespaceReadInLinearTime) {
  const std::size_t size = 10 * 1000 * 1000;
  TextInput label(std::string(size, 'x') + ",");
  EXPECT_EQ(label.input.getName().size(), size);
  TextInput blank(std::string(size, ' ') + "(");
  char c = 0;
  ASSERT_TRUE(blank.input.nextAnyChar(c));
  EXPECT_EQ(c, '(');
  // The parenthesis is at column size + 1, so the next unread place is size + 2.
  EXPECT_EQ(blank.input.getPos(), "line 1 column " + std::to_string(size + 2));
}

}  // namespace
