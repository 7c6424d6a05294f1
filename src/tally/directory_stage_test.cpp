#include "tally/directory_stage.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "input/input_channels.h"
#include "testing/memory_file_system.h"
#include "text/run_error.h"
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

// The subtotals scanDirectory leaves for a listing, and the code that ended
// the scan, returned (the end of the file) or raised.
struct Scanned {
  std::int32_t bytes;
  std::int16_t files;
  int ended_by;
};

Scanned scanned(const std::string& listing) {
  platform::MemoryFileSystem files;
  files.addFile("/DIR1", listing);
  InputChannels channels(files);
  RunState state;
  state.directories.set(1, DirectoryRecord{"DIR1", "Scanned"});
  state.record_count = 1;
  state.current_index = 1;
  int ended_by = 0;
  try {
    ended_by = scanDirectory(channels, state).number();
  } catch (const RunError& signal) {
    ended_by = signal.number();
  }
  return {state.byte_subtotal, state.file_subtotal, ended_by};
}

// A counted line with `size` in columns 16 to 21.
std::string entry(const std::string& size) { return "FILE.ZIP       " + size + "  x\r\n"; }

TEST(DirectoryStageTest, SizesAddUpAsTheirRoundedSums) {
  std::string near_the_top;  // 2,147 sizes of 999,999 fit in 32 bits; the next does not
  for (int i = 0; i < 2148; ++i) near_the_top += entry("999999");
  struct Row {
    const char* name;
    std::string listing;
    Scanned expected;
  };
  const Row kRows[] = {
      {"digits and blanks", entry("   700") + entry("1 2   ") + entry("\t  34 "), {746, 3, 62}},
      {"a negative size first", entry("  -500") + entry("   700"), {200, 2, 62}},
      // 31 + 150, then 181 + 2.5 = 183.5, which rounds to the even 184
      {"other forms", entry("&H1F  ") + entry("1.5E2 ") + entry("  2.5 "), {184, 3, 62}},
      {"past 32 bits", near_the_top + entry("     1"), {2146997853, 2147, 6}},
      {"a type mismatch", entry("   100") + entry("  1.5%") + entry("   100"), {100, 1, 13}},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    const Scanned result = scanned(row.listing);
    EXPECT_EQ(result.bytes, row.expected.bytes);
    EXPECT_EQ(result.files, row.expected.files);
    EXPECT_EQ(result.ended_by, row.expected.ended_by);
  }
}

}  // namespace
}  // namespace voltally
