/*
 * Each listing line is built by padding a name to a chosen column, counted by the report's own
 * countFileEntry, and handed to readSize together with the amount the report added. readSize
 * therefore judges against what the report really reads and not against a number typed into the
 * tests. A table fixes the place expected for typical lines, and a sweep then compares place and
 * amount over many columns. The last test covers namesUncountedFile, which needs no amount.
 */
#include "check/size_reading.h"

#include <gtest/gtest.h>

#include <string>

#include "tally/directory_stage.h"

namespace voltally::check {
namespace {

// `text` placed so that it begins in `column` (from 1) after `before`.
std::string at(std::string before, std::size_t column, const std::string& text) {
  // Columns count from 1, so the text starts at index column - 1: for column 16, "A.ZIP" grows to
  // 15 characters. A name longer than that would be cut, and column 0 would wrap round to a huge
  // length. The caller picks a column that leaves a blank after the name; for "A.ZIP" the first
  // such column is 7.
  before.resize(column - 1, ' ');
  return before + text;
}

// What the report adds for a counted line, by its own rule.
std::int64_t addedByTheReport(const std::string& line) {
  // A fresh state for each line makes the subtotal this line's amount alone; a shared one would
  // add up the lines before it.
  RunState state;
  countFileEntry(line, state);
  return state.byte_subtotal;
}

// Several rows fit two places and so fix which one wins. "325,224" from column 15 begins before
// column 16, yet kComma is expected, and "127K" from the same column gives kKilobytes. A kilobyte
// is 1024 bytes: 12k means 12288 and 127K means 130048.
TEST(SizeReadingTest, WhereTheWriterPutTheSize) {
  using Place = SizePlace;
  struct Row {
    const char* name;
    std::string line;
    Place place;
    std::string written;  // the size as written, or the extension that counts the line
    std::int64_t meant;
    std::size_t first_column;
  };
  // The expected columns follow from the text: "9 Jun 88" from column 15 ends in 22, four blanks
  // fill 23 to 26, and the size begins in 27. Seven digits from column 15 fill 15 to 21, while
  // from column 16 they run to 22, one past the field.
  const Row kRows[] = {
      {"ends in column 21", at("TELIX322.ZIP", 16, "331776  11-02-91  Telix"), Place::kAsRead,
       "331776", 331776, 16},
      {"short, ends in column 21", at("A.ZIP", 18, "1234  06-01-92"), Place::kAsRead, "1234", 1234,
       18},
      {"seven digits from column 15", at("BIG.ZIP", 15, "1512000  06-01-92"),
       Place::kBeforeColumn16, "1512000", 1512000, 15},
      {"seven digits from column 16", at("BIG.ZIP", 16, "1512000 06-01-92"), Place::kPastColumn21,
       "1512000", 1512000, 16},
      {"a thousands comma", at("A.ZIP", 16, "238,102 06-01-92"), Place::kComma, "238,102", 238102,
       16},
      {"a comma, from column 15", at("A.ZIP", 15, "325,224 06-01-92"), Place::kComma, "325,224",
       325224, 15},
      {"kilobytes", at("608B9203.ZIP", 16, "12k 608 areacode"), Place::kKilobytes, "12k", 12288,
       16},
      {"kilobytes before a date", at("0101PICG.GIF", 15, "127K Apr 04, 1992"), Place::kKilobytes,
       "127K", 130048, 15},
      {"after a date", at("BRAINWSH.ARC", 15, "9 Jun 88    23552"), Place::kAfterDate, "23552",
       23552, 27},
      {"after a date of digits", at("A.ZIP", 15, "06-01-92   4096"), Place::kAfterDate, "4096",
       4096, 26},
      {"after a label", at("800NMBRS.ZIP", 15, "Size:    5073"), Place::kAfterLabel, "5073", 5073,
       24},
      {"from column 22, the field blank", at("A.ZIP", 22, "123 06-01-92"), Place::kElsewhere, "123",
       123, 22},
      {"a continuation line", "    PART TWO OF ROBO31-A.ZIP", Place::kContinuation, ".ZIP", 0, 0},
      {"a file of another kind", at("FOO.ARJ", 16, "12345 needs COMMAND.COM"), Place::kOtherName,
       ".COM", 0, 0},
      {"no size, a number in the field", at("X.ZIP  Part 2", 18, "1234 of 3"), Place::kNone, "", 0,
       0},
      {"no size, nothing in the field", "X.ZIP          The best games", Place::kAsRead, "", 0, 0},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    // readSize expects a counted line, so a row that is not counted ends the test here.
    ASSERT_TRUE(countsAsFileEntry(row.line));
    const SizeReading reading = readSize(row.line, addedByTheReport(row.line));
    EXPECT_EQ(reading.place, row.place);
    EXPECT_EQ(reading.written, row.written);
    // For these two places the reading holds an extension and no size, so the zeros in their rows
    // are only fillers and are not compared.
    if (row.place != Place::kContinuation && row.place != Place::kOtherName) {
      EXPECT_EQ(reading.meant, row.meant);
      EXPECT_EQ(reading.first_column, row.first_column);
    }
  }
}

// No line is said to be read otherwise than meant when the report adds what
// its writer wrote: a sweep of sizes at every place around columns 16 to 21.
TEST(SizeReadingTest, ASizeReadWholeIsNeverToldAsMisread) {
  // "1234" from column 18 ends in 21 and is read whole; from column 19 only "123" lies in the
  // field, so the reading must not be kAsRead.
  for (const std::string size : {"7", "12", "1234", "123456", "1,234", "9,999"}) {
    for (std::size_t column = 7; column <= 22; ++column) {
      // The date gives the field other digits when the size stands far left: with "7" in column 7,
      // columns 16 and 17 hold the "92" of the date.
      const std::string line = at("A.ZIP", column, size + "  06-01-92  A file");
      SCOPED_TRACE(line);
      const std::int64_t added = addedByTheReport(line);
      const SizeReading reading = readSize(line, added);
      std::string digits = size;
      // std::stoll stops at a comma and would give 1 for "1,234".
      std::erase(digits, ',');
      // Comparing the two conditions checks both directions: a size read whole must give kAsRead,
      // and one read wrongly must not.
      EXPECT_EQ(reading.place == SizePlace::kAsRead, added == std::stoll(digits));
    }
  }
}

TEST(SizeReadingTest, FileNamesWhoseExtensionIsNotInCapitals) {
  struct Row {
    std::string line;
    std::string name;  // empty: none
  };
  // clang-format off
  const Row kRows[] = {
      {"game.zip       12345  06-01-92  A game",  "game.zip"},
      {"GAME.Zip       12345",                    "GAME.Zip"},
      {"setup.exe\t100",                          "setup.exe"},
      {"pic.gif",                                 "pic.gif"},
      {"a.pcx",                                   "a.pcx"},
      {"readme.txt     1200  Unpack foo.zip",     ""},  // a description that mentions one
      {" game.zip      12345",                    ""},  // not at the start of the line
      {"game.zipx      12345",                    ""},
      {"game.zi        12345",                    ""},
      {"gamezip        12345",                    ""},
      {".zip",                                    ""},  // no name before the dot
      {"x.z{p",                                   ""},  // folding makes no letter of "{"
      {"",                                        ""},
  };
  // clang-format on
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.line);
    std::string_view name;
    EXPECT_EQ(namesUncountedFile(row.line, name), !row.name.empty());
    // After a false result nothing is expected of `name`, so it is compared only where a name
    // should be found.
    if (!row.name.empty()) {
      EXPECT_EQ(name, row.name);
    }
  }
}

}  // namespace
}  // namespace voltally::check
