#include "tally/directory_stage.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "text/text_functions.h"

namespace voltally {
namespace {

// The plain definition: a search of the whole line for each text in turn.
bool countsPlainly(std::string_view line) {
  for (std::string_view extension :
       {".ZIP", ".EXE", ".LZH", ".GIF", ".ARC", ".COM", ".PAK", ".PCX"}) {
    if (findText(line, extension) > 0) return true;
  }
  return false;
}

TEST(DirectoryStageTest, CountedLines) {
  struct Row {
    std::string line;
    bool counted;
  };
  const Row kRows[] = {
      {"BTN040.ZIP     12345  06-01-92  Birmingham news", true},
      {"README.TXT      1200  06-01-92  Unpack FOO.ZIP", true},
      {"file.zip         100", false},
      {"FILE.ZIPPED", true},
      {".ZIP", true},
      {".ZI", false},
      {"X.EXE", true},
      {"X.LZH", true},
      {"X.GIF", true},
      {"X.ARC", true},
      {"X.COM", true},
      {"X.PAK", true},
      {"X.PCX", true},
      {"X.ARJ", false},
      {"X.TXT", false},
      {"COMMAND.COM", true},
      {"..ZIP", true},
      {"A.ZI.P", false},
      {"", false},
      {"NO EXTENSION HERE", false},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.line);
    EXPECT_EQ(countsAsFileEntry(row.line), row.counted);
    EXPECT_EQ(countsPlainly(row.line), row.counted);
  }
}

TEST(DirectoryStageTest, FastSearchAgreesWithThePlainOne) {
  // Lines made of the bytes that matter: dots, the extensions' letters, and
  // a few others, so that near misses are common.
  const std::string alphabet = "..ZIPEXLHGFARCOMKXzi x";
  std::mt19937 random(20261222);
  for (int i = 0; i < 200000; ++i) {
    std::string line(random() % 12, ' ');
    for (char& byte : line) byte = alphabet[random() % alphabet.size()];
    ASSERT_EQ(countsAsFileEntry(line), countsPlainly(line)) << line;
  }
}

}  // namespace
}  // namespace voltally
