/*
 * Checks how the command line is split into keys and values, how a stored value converts to int,
 * unsigned or string, and which keys are reported as unused. Argument::args is static and shared
 * by the tests, so the fixture empties it around each test that fills it. Words go in through
 * addArgs and come back through stored as pairs in key order. The death tests let the failing call
 * end a child process and compare its whole error output through literal.
 */
#include <gtest/gtest.h>

#include <climits>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "driver/Argument.h"

namespace {

/// Fills the registry from a command line given without the program path.
void addArgs(std::initializer_list<const char*> words) {
  // The first word stands in for the program path. The storage must be complete before argv takes
  // its pointers, because a string added later could move the others and leave those pointers
  // dangling.
  std::vector<std::string> storage = {"Sylvex_DTL"};
  storage.insert(storage.end(), words.begin(), words.end());
  std::vector<char*> argv;
  for (std::string& word : storage) argv.push_back(word.data());
  Argument::add(static_cast<int>(argv.size()), argv.data());
}

/// Escapes a literal text for the death-test regex (POSIX extended syntax).
std::string literal(const std::string& text) {
  // The death test accepts a match anywhere in the output, so the anchors are what demand the
  // whole text. For example "a.b" becomes "^a\.b$", where the dot matches only a dot.
  std::string pattern = "^";
  for (char c : text) {
    if (std::string("\\^$.|?*+()[]{}").find(c) != std::string::npos) pattern += '\\';
    pattern += c;
  }
  return pattern + "$";
}

using Pairs = std::vector<std::pair<std::string, std::string>>;

// Besides collecting the pairs, this checks that every record sits under its own name and starts
// out unmarked.
Pairs stored() {
  Pairs pairs;
  for (const auto& entry : Argument::args) {
    EXPECT_EQ(entry.first, entry.second.name);
    EXPECT_FALSE(entry.second.used);
    pairs.emplace_back(entry.second.name, entry.second.value);
  }
  return pairs;
}

class ArgumentTest : public testing::Test {
 protected:
  void SetUp() override { Argument::args.clear(); }
  void TearDown() override { Argument::args.clear(); }
};

TEST_F(ArgumentTest, NoArgumentsStoreNothing) {
  addArgs({});
  EXPECT_TRUE(Argument::args.empty());
  EXPECT_TRUE(Argument::unusedArgs().empty());
}

// With a count of 0 the null argv must not be read; addArgs cannot produce this case because it
// puts a program name in front.
TEST_F(ArgumentTest, ProgramPathAloneOrNothingAtAllStoresNothing) {
  Argument::add(0, nullptr);
  EXPECT_TRUE(Argument::args.empty());
}

// The word list does not own its elements: they live as long as the table only because the table
// is brace-initialised in place.
struct SplitCase {
  const char* title;
  std::initializer_list<const char*> words;
  Pairs expected;  // in key order
};

// A dash starts a new key even in "-1", so "-D" is left with an empty value. In "-D=2", "x" the
// '=' completes "-D" at once, and "x" falls to the empty key. Expected pairs follow byte order: ""
// comes before "-D", and "--input" before "-i".
TEST_F(ArgumentTest, SplitsTheCommandLine) {
  const SplitCase cases[] = {
      {"key and value pairs", {"-D", "3", "-T", "4"}, {{"-D", "3"}, {"-T", "4"}}},
      {"value attached by '='", {"--seed=17"}, {{"--seed", "17"}}},
      {"empty attached value", {"--seed="}, {{"--seed", ""}}},
      {"only the first '=' splits", {"--add=1=2"}, {{"--add", "1=2"}}},
      {"a dash word is a key, not a value", {"-D", "-1"}, {{"-1", ""}, {"-D", ""}}},
      {"flags in a row", {"-q", "-s"}, {{"-q", ""}, {"-s", ""}}},
      {"a flag takes a plain word", {"-q", "word"}, {{"-q", "word"}}},
      {"a lone word goes under the empty key", {"word"}, {{"", "word"}}},
      {"an empty argument is a value", {"-i", ""}, {{"-i", ""}}},
      {"an empty argument with no key", {""}, {{"", ""}}},
      {"a value after '=' leaves no key waiting", {"-D=2", "x"}, {{"", "x"}, {"-D", "2"}}},
      {"short and long keys are distinct",
       {"-i", "a", "--input", "b"},
       {{"--input", "b"}, {"-i", "a"}}},
      {"a lone dash is a key", {"-"}, {{"-", ""}}},
      {"the last key gets an empty value", {"-D", "3", "-v"}, {{"-D", "3"}, {"-v", ""}}},
  };
  for (const SplitCase& c : cases) {
    SCOPED_TRACE(c.title);
    // Without this, "-D" from the first case would still be stored when a later case adds it, and
    // the run would end as a repeated key.
    Argument::args.clear();
    addArgs(c.words);
    EXPECT_EQ(stored(), c.expected);
  }
}

struct DuplicateCase {
  const char* title;
  std::initializer_list<const char*> words;
  const char* message;
};

class ArgumentDeathTest : public ArgumentTest {};

// Each case runs in a child process, so the registry here stays empty and needs no clearing
// between cases. Two stray words collide because both go under the empty key, which is why that
// message ends in a blank.
TEST_F(ArgumentDeathTest, RejectsARepeatedKey) {
  const DuplicateCase cases[] = {
      {"value option twice", {"-D", "2", "-D", "3"}, "ERROR: more than one argument -D\n"},
      {"flag twice", {"-q", "-q"}, "ERROR: more than one argument -q\n"},
      {"attached values twice", {"--seed=1", "--seed=2"}, "ERROR: more than one argument --seed\n"},
      {"mixed forms", {"-D", "2", "-D=3"}, "ERROR: more than one argument -D\n"},
      {"two stray words", {"a", "b"}, "ERROR: more than one argument \n"},
  };
  for (const DuplicateCase& c : cases) {
    SCOPED_TRACE(c.title);
    EXPECT_EXIT(addArgs(c.words), testing::ExitedWithCode(1), literal(c.message));
  }
}

/// A record as the registry would hold it for "name=value".
Argument record(const std::string& name, const std::string& value) {
  Argument arg;
  arg.name = name;
  arg.value = value;
  return arg;
}

// Leading blanks are skipped and reading stops at the first character that cannot continue the
// number, so "5a" gives 5 and "1=2" gives 1.
TEST(ArgumentConvertTest, ReadsIntegersLikeStreamExtraction) {
  const struct {
    const char* value;
    int expected;
  } cases[] = {
      {"12", 12}, {"-3", -3}, {"+4", 4}, {" 7", 7}, {"5a", 5}, {"1=2", 1}, {"2147483647", INT_MAX},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    // No case expects 99, so a conversion that left out untouched would show.
    int out = 99;
    record("-D", c.value).convert(out);
    EXPECT_EQ(out, c.expected);
  }
}

TEST(ArgumentConvertTest, ReadsUnsignedLikeStreamExtraction) {
  const struct {
    const char* value;
    unsigned int expected;
  } cases[] = {
      {"5", 5u}, {"0", 0u}, {"4294967295", UINT_MAX}, {"-1", UINT_MAX},  // libstdc++ wraps "-1"
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    unsigned int out = 99;
    record("--seed", c.value).convert(out);
    EXPECT_EQ(out, c.expected);
  }
}

// Blanks and '=' survive, unlike in the numeric conversions, and an empty value replaces the text
// already in out.
TEST(ArgumentConvertTest, CopiesStringsUnchanged) {
  std::string out = "old";
  record("-i", " a b=c ").convert(out);
  EXPECT_EQ(out, " a b=c ");
  record("-i", "").convert(out);
  EXPECT_EQ(out, "");
}

// The text must begin with a number after any blanks: "5a" converts but "a5" does not. The two
// large values are one past INT_MAX and UINT_MAX.
TEST(ArgumentConvertDeathTest, RejectsValuesThatAreNoNumber) {
  const struct {
    const char* name;
    const char* value;
    bool asUnsigned;
  } cases[] = {
      {"-D", "a5", false},         {"-D", "", false},   {"--seed", "", true},
      {"-T", "2147483648", false}, {"-L", "-", false},  {"--seed", "4294967296", true},
      {"--seed", "x1", true},      {"-TL", " ", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + c.value);
    const Argument arg = record(c.name, c.value);
    const std::string message =
        std::string("ERROR: invalid value of argument ") + c.name + " " + c.value + "\n";
    // The type of out selects the conversion, so each kind needs its own variable.
    if (c.asUnsigned) {
      unsigned int out = 0;
      EXPECT_EXIT(arg.convert(out), testing::ExitedWithCode(1), literal(message));
    } else {
      int out = 0;
      EXPECT_EXIT(arg.convert(out), testing::ExitedWithCode(1), literal(message));
    }
  }
}

// "-x" takes "1" and "-D" takes "2"; "stray" finds no key waiting and is listed under the empty
// key. Marking "-D" leaves three names.
TEST_F(ArgumentTest, UnusedArgsListsUnmarkedKeysInKeyOrder) {
  addArgs({"-x", "1", "--seed=3", "-D", "2", "stray"});
  Argument::args.at("-D").used = true;
  std::vector<std::string> names;
  for (const Argument* arg : Argument::unusedArgs()) names.push_back(arg->name);
  EXPECT_EQ(names, (std::vector<std::string>{"", "--seed", "-x"}));
  // The pointers lead to the records in the registry itself, so marking through them empties the
  // next list.
  for (Argument* arg : Argument::unusedArgs()) arg->used = true;
  EXPECT_TRUE(Argument::unusedArgs().empty());
}

}  // namespace
