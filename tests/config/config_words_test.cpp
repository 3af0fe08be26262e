/*
 * Checks how one configuration line is cut into a word count, upper-cased words by position, and
 * the rest after the keyword in its own case. Each function takes the whole line anew, so a line
 * counted as 0 can still give words, as ";comment" gives ";COMMENT".
 */
#include <gtest/gtest.h>

#include <string>

#include "config/config_internal.h"

namespace quorvix {
namespace {

TEST(ConfigWords, CutALineIntoKeywordValuesAndRest) {
  struct Case {
    std::string line;
    int count;
    std::string word1, word2, word3, rest;
  };
  // A semicolon in first or second place makes the count 0, as in "a;b"; in "ab;c d" it stands
  // third and the line counts as two words.
  const Case cases[] = {
      // Skipped lines.
      {"", 0, "", "", "", ""},
      {";comment", 0, ";COMMENT", "", "", ""},
      {" ;indented comment", 0, ";INDENTED", "COMMENT", "", "comment"},
      {"x;y", 0, "X;Y", "", "", ""},
      {"   ", 0, "", "", "", ""},
      // Keyword lines.
      {"COLOR", 1, "COLOR", "", "", ""},
      {"  bbstype quick", 2, "BBSTYPE", "QUICK", "", "quick"},
      {"SYSOPFIRST  John Henry ", 3, "SYSOPFIRST", "JOHN", "HENRY", "John Henry"},
      {"PORT2 2F8 3 and more words  ", 3, "PORT2", "2F8", "3", "2F8 3 and more words"},
      {"maxtime   70000   ", 2, "MAXTIME", "70000", "", "70000"},
      {"a;b", 0, "A;B", "", "", ""},
      {"ab;c d", 2, "AB;C", "D", "", "d"},
      // A tab belongs to the word it stands in.
      {"BBSTYPE\tQUICK", 1, "BBSTYPE\tQUICK", "", "", ""},
      {"STATUS OFF\t", 2, "STATUS", "OFF\t", "", "OFF\t"},
      {"\tFOSSIL", 1, "\tFOSSIL", "", "", ""},
      // Only a-z change case; code page 437 letters stay.
      {"sysoplast \x84ngstr\x94m", 2, "SYSOPLAST", "\x84NGSTR\x94M", "", "\x84ngstr\x94m"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("line \"" + c.line + "\"");
    EXPECT_EQ(ConfigWordCount(c.line), c.count);
    EXPECT_EQ(ConfigWord(c.line, 1).str(), c.word1);
    EXPECT_EQ(ConfigWord(c.line, 2).str(), c.word2);
    EXPECT_EQ(ConfigWord(c.line, 3).str(), c.word3);
    EXPECT_EQ(ConfigRest(c.line).str(), c.rest);
  }
}

TEST(ConfigWords, AFullLineIsCutWithoutOverrun) {
  // The keyword and its blank take 11 characters, so 244 more fill the line to 255; the last word
  // must still come out whole.
  const std::string line = "SYSOPFIRST " + std::string(244, 'n');
  ASSERT_EQ(line.size(), 255u);
  EXPECT_EQ(ConfigWordCount(line), 2);
  EXPECT_EQ(ConfigWord(line, 2).str(), std::string(244, 'N'));
  EXPECT_EQ(ConfigRest(line).str(), std::string(244, 'n'));
  EXPECT_EQ(ConfigWord(std::string(255, ' '), 1).str(), "");
}

}  // namespace
}  // namespace quorvix
