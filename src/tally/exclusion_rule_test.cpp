/*
 * Checks how a directory's number is cut from its file name and when an exclusion entry leaves
 * that directory out. Two tables drive most of it: one pairs names with their match form and
 * printed value, the other fills a list for each row and asks isExcluded. Between them, a number
 * that cannot be printed is shown to raise, yet still to match as text.
 */
#include "tally/exclusion_rule.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "text/run_error.h"

namespace voltally {
namespace {

// Table records keep their padding blanks, so a blank can be one of the two characters cut: a
// padded DIR1 yields "1 ".
std::string padded(std::string name) {
  name.resize(30, ' ');
  return name;
}

// In C:\DIRS\DIR5 the first DIR is at position 4, so positions 7 and 8 give S\, whose value is 0.
// Only trailing blanks leave the match form, which is why " 9" keeps its blank.
TEST(ExclusionRuleTest, DirectoryNumbers) {
  struct Row {
    std::string name;
    std::string match_form;
    std::int16_t printed;
  };
  // clang-format off
  const Row kRows[] = {
      // name                          match form  printed
      {padded("C:\\BOARD\\DIR1"),      "1",        1},
      {padded("C:\\BOARD\\DIR12"),     "12",       12},
      // The first "DIR" counts.
      {padded("C:\\DIRS\\DIR5"),       "S\\",      0},
      // Lower case holds no "DIR": positions 3 and 4.
      {padded("c:\\board\\dir5"),      "\\b",      0},
      {padded("C:\\BOARD\\DIR"),       "",         0},
      {"C:\\DIR7",                     "7",        7},
      {"DIR",                          "",         0},
      {padded("C:\\BOARD\\DIR 9"),     " 9",       9},
      {padded("C:\\BOARD\\DIR-3"),     "-3",       -3},
  };
  // clang-format on
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(directoryMatchForm(row.name), row.match_form);
    EXPECT_EQ(printedDirectoryNumber(row.name), row.printed);
  }
}

TEST(ExclusionRuleTest, PrintedNumberRaisesForATypeCharacter) {
  try {
    printedDirectoryNumber(padded("C:\\BOARD\\DIR%1"));
    // Without this, a call that raised nothing would pass unnoticed.
    FAIL() << "no signal";
  } catch (const RunError& error) {
    EXPECT_EQ(error.code(), ErrorCode::kTypeMismatch);
  }
  // The exclusion test compares texts only.
  ExclusionList exclusions;
  // From its fourth character the entry reads %1, the same as the match form; the count of 2 puts
  // entry 1 in force.
  exclusions.set(1, "DIR%1");
  EXPECT_TRUE(isExcluded(padded("C:\\BOARD\\DIR%1"), exclusions, 2));
}

TEST(ExclusionRuleTest, EntriesInForce) {
  struct Row {
    const char* name;
    std::vector<std::string> entries;
    // One more than the entries in force: 2 applies entry 1 alone, 1 and 0 apply none, and 40 is
    // held to ten.
    std::int16_t item_count;
    std::string directory;
    bool excluded;
  };
  // clang-format off
  const Row kRows[] = {
      // name                       entries                count directory                     excluded
      {"entry matches",             {"DIR1"},              2,   padded("C:\\BOARD\\DIR1"),       true},
      {"only the exact number",     {"DIR1"},              2,   padded("C:\\BOARD\\DIR12"),      false},
      {"first three are free",      {"xyz12"},             2,   padded("C:\\BOARD\\DIR12"),      true},
      {"lower case entry",          {"dir12"},             2,   padded("C:\\BOARD\\DIR12"),      true},
      {"three digits never match",  {"DIR012"},            2,   padded("C:\\BOARD\\DIR12"),      false},
      {"case of the number",        {"DIRa"},              2,   padded("C:\\BOARD\\DIRA"),       false},
      {"entry keeps a blank",       {"DIR1 "},             2,   padded("C:\\BOARD\\DIR1"),       false},
      {"short entry, empty form",   {"DIR"},               2,   padded("C:\\BOARD\\DIR"),        true},
      {"short entry, a number",     {"DI"},                2,   padded("C:\\BOARD\\DIR1"),       false},
      {"second entry",              {"DIR3", "DIR12"},     3,   padded("C:\\BOARD\\DIR12"),      true},
      // Entries past item_count - 1 are not in force.
      {"not in force",              {"DIR3", "DIR12"},     2,   padded("C:\\BOARD\\DIR12"),      false},
      {"item count 1",              {"DIR1"},              1,   padded("C:\\BOARD\\DIR1"),       false},
      {"item count 0",              {"DIR1"},              0,   padded("C:\\BOARD\\DIR1"),       false},
      // Ten entries at most, however many items were read.
      {"tenth entry",               {"", "", "", "", "", "", "", "", "", "DIR9"},
                                                           40,  padded("C:\\BOARD\\DIR9"),       true},
  };
  // clang-format on
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    // Made anew for each row, since set replaces single entries and would leave an earlier row's
    // others in place.
    ExclusionList exclusions;
    for (std::size_t i = 0; i < row.entries.size(); ++i) {
      exclusions.set(static_cast<int>(i + 1), row.entries[i]);
    }
    EXPECT_EQ(isExcluded(row.directory, exclusions, row.item_count), row.excluded);
  }
}

}  // namespace
}  // namespace voltally
