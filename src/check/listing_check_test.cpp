/*
 * Tests the three helpers the listing check uses on a single line: the classification of a size
 * field, the inline quick test for a whole one, and the search for a file name whose extension is
 * not in capitals. The size tests build most of their lines through one helper, so that the eight
 * characters they give fall on the columns the code reads. The quick test is held to one
 * direction: where it accepts a field, the full classification must say kNone, while it may turn
 * down a field that is whole.
 */
#include "check/listing_check.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace voltally::check {
namespace {

// A counted line whose columns 15 to 22 hold `columns`.
std::string line(const std::string& columns) {
  // The name and its six blanks fill columns 1 to 14, so the first character of `columns` is
  // column 15 and the eighth is column 22.
  return "NAME.ZIP      " + columns + " 06-01-92  Description";
}

// A field can break two rules at once, and the rows fix which one is told: "325,224 " begins in
// column 15 and " 238,102" runs on into column 22, yet both count as kComma.
TEST(ListingCheckTest, SizesReadShort) {
  struct Row {
    std::string line;
    ShortSize kind;
  };
  // clang-format off
  const Row kRows[] = {
      // columns 15 to 22 of the line
      {line(" 123456 "),                                      ShortSize::kNone},
      {line("  12345 "),                                      ShortSize::kNone},
      {line(" 1234   "),                                      ShortSize::kNone},  // read whole
      {line(" 1.5E3  "),                                      ShortSize::kNone},
      {line(" 12 345 "),                                      ShortSize::kNone},  // blanks passed over
      {line("       ") ,                                      ShortSize::kNone},  // a blank field
      {"X.ZIP",                                               ShortSize::kNone},  // no field at all
      {"                               | needs COMMAND.COM",  ShortSize::kNone},
      {line("1234567 "),                                      ShortSize::kBeforeColumn16},
      {line("123456  "),                                      ShortSize::kBeforeColumn16},
      {line(" 1234567"),                                      ShortSize::kPastColumn21},
      {line(" 238,102"),                                      ShortSize::kComma},
      {line(" 12,345 "),                                      ShortSize::kComma},
      {line("325,224 "),                                      ShortSize::kComma},  // and early
      {line(" 123,   "),                                      ShortSize::kNone},   // nothing after it
      {line(" ,12345 "),                                      ShortSize::kNone},   // nothing before it
      {line(" -*-[ MI"),                                      ShortSize::kNoNumber},
      {line(" MISSIN "),                                      ShortSize::kNoNumber},
  };
  // clang-format on
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.line);
    EXPECT_EQ(shortSize(row.line), row.kind);
  }
}

TEST(ListingCheckTest, TheQuickTestOfASizeNeverHidesOneReadShort) {
  // Few different characters, so that enough fields get past the quick test: a blank at both ends
  // comes up once in 225 tries, and about 590 of the 200,000 lines then also have no comma
  // between. With all 256 byte values it would be about three.
  const std::string alphabet = " 0123456789,-.E";
  std::mt19937 random(20261225);
  for (int i = 0; i < 200000; ++i) {
    std::string columns(8, ' ');
    for (char& byte : columns) byte = alphabet[random() % alphabet.size()];
    const std::string counted = line(columns);
    if (sizeLooksWhole(counted)) {
      ASSERT_EQ(shortSize(counted), ShortSize::kNone) << counted;
    }
  }
}

TEST(ListingCheckTest, FileNamesWhoseExtensionIsNotInCapitals) {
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
    // The name is compared only after a match, since the function leaves `name` untouched when it
    // returns false.
    if (!row.name.empty()) {
      EXPECT_EQ(name, row.name);
    }
  }
}

}  // namespace
}  // namespace voltally::check
