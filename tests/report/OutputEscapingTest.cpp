/*
 * Sends a table of awkward names through the escaping of the XML, NHX and table outputs and
 * compares each result with literal text. One raw name yields four expectations, because a
 * character that is special in one format may be plain in another. A second test covers a control
 * character that XML cannot carry.
 */
#include <gtest/gtest.h>

#include <string>

#include "report/EventTable.h"
#include "report/NhxWriter.h"
#include "report/RecPhyloXmlWriter.h"

namespace {

struct EscapeCase {
  const char* name;
  std::string xml, nhxValue, nhxLabel, tsv;
};

TEST(OutputEscaping, AwkwardNamesStayReadableInEveryFormat) {
  const EscapeCase cases[] = {
      {"plain", "HUMAN_1", "HUMAN_1", "HUMAN_1", "HUMAN_1"},
      {"markup", "A&amp;B&lt;1&gt;", "A%26B<1%3E", "'A&B<1>'", "A&B<1>"},
      {"quotes", "say &quot;hi&quot; &apos;x", "say%20%22hi%22%20%27x", "'say \"hi\" 'x'",
       "say \"hi\" 'x"},
      {"newick punctuation", "C:D [x],(y);", "C%3AD%20%5Bx%5D%2C%28y%29%3B", "'C:D [x],(y);'",
       "C:D [x],(y);"},
      {"white space", "a&#9;b&#10;c&#13;", "a%09b%0Ac%0D", "'a\tb\nc\r'", "a\\tb\\nc\\r"},
      {"nhx separators", "E|F=G%", "E%7CF%3DG%25", "'E|F=G%'", "E|F=G%"},
      {"backslash", "a\\b", "a\\b", "'a\\b'", "a\\\\b"},
  };
  // Parallel to cases: raw[i] is the input behind cases[i]. A new case needs its raw name at the
  // same position, as the loop below takes its bound from cases alone.
  const std::string raw[] = {"HUMAN_1",   "A&B<1>", "say \"hi\" 'x", "C:D [x],(y);",
                             "a\tb\nc\r", "E|F=G%", "a\\b"};
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].name);
    EXPECT_EQ(RecPhyloXmlWriter::escape(raw[i]), cases[i].xml);
    EXPECT_EQ(NhxWriter::escapeValue(raw[i]), cases[i].nhxValue);
    EXPECT_EQ(NhxWriter::label(raw[i]), cases[i].nhxLabel);
    EXPECT_EQ(EventTable::escape(raw[i]), cases[i].tsv);
  }
}

TEST(OutputEscaping, XmlCannotHoldOtherControlCharacters) {
  // Byte 1 becomes the three UTF-8 bytes of U+FFFD, the replacement character. The letter z can
  // follow the escapes directly because it is not a hexadecimal digit; a letter such as b would be
  // read as part of them.
  EXPECT_EQ(RecPhyloXmlWriter::escape(std::string("a\x01z")), "a\xEF\xBF\xBDz");
}

}  // namespace
