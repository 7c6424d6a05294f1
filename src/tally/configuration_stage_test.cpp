/*
 * Runs the configuration stage over files held in memory and checks what it leaves in the run
 * state: the list file name, the entries, the item count and the problems noted. Reading ends by a
 * signal even on a well-formed file, so each test that reads expects or catches one. The tables
 * pair a file's text with the expected state, and cover how items are separated, how many are kept
 * and which item a problem is laid to.
 */
#include "tally/configuration_stage.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "input/input_channels.h"
#include "tally/exclusion_rule.h"
#include "testing/memory_file_system.h"
#include "text/run_error.h"

namespace voltally {
namespace {

TEST(ConfigurationStageTest, ItemsAndItemCount) {
  struct Row {
    const char* name;
    std::string file;
    std::string list_file_name;
    std::vector<std::string> entries;  // those in force: 1 to item count - 1
  };
  // clang-format off
  const Row kRows[] = {
      // name                    file                               list name          entries
      {"no item at all",         "",                                "",                {}},
      {"list file name only",    "C:\\BOARD\\DIRLIST\r\n",          "C:\\BOARD\\DIRLIST", {}},
      {"one per line",           "L\r\nDIR3\r\nDIR12\r\n",          "L",               {"DIR3", "DIR12"}},
      {"one line, a comma",      "L\r\nDIR3,DIR12\r\n",             "L",               {"DIR3", "DIR12"}},
      {"no line end at the end", "L\r\nDIR3",                       "L",               {"DIR3"}},
      {"blanks around",          "  L \r\n  DIR12   \r\n",          "L",               {"DIR12"}},
      {"empty first line",       "\r\nDIR1\r\n",                    "",                {"DIR1"}},
      {"empty later line",       "L\r\n\r\nDIR1\r\n",               "L",               {"", "DIR1"}},
      {"comma cuts the name",    "LIST,A\r\n",                      "LIST",            {"A"}},
      {"quotes keep the comma",  "\"LIST,A\"\r\n",                  "LIST,A",          {}},
      // Line feeds alone are dropped inside an item: one item.
      {"line feeds only",        "L\nDIR3\nDIR12\n",                "LDIR3DIR12",      {}},
  };
  // clang-format on
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    platform::MemoryFileSystem files;
    files.addFile("/VOLTALLY.CFG", row.file);
    InputChannels channels(files);
    RunState state;
    openConfiguration(channels);
    // The read cannot return normally; for these files the signal is the end of the file, and the
    // state filled in up to then is what the test looks at.
    try {
      readConfiguration(channels, state);
    } catch (const RunError& error) {
      EXPECT_EQ(error.code(), ErrorCode::kInputPastEndOfFile);
    }
    EXPECT_EQ(state.list_file_name, row.list_file_name);
    // The list name is an item of its own, so two entries make 3. An empty file fails on its first
    // read, before anything is counted, and leaves 0.
    const std::size_t items = row.file.empty() ? 0 : row.entries.size() + 1;
    EXPECT_EQ(state.item_count, static_cast<std::int16_t>(items));
    for (std::size_t i = 0; i < row.entries.size(); ++i) {
      // Entries are numbered from 1, the expected vector from 0.
      EXPECT_EQ(state.exclusions.entry(static_cast<int>(i + 1)), row.entries[i]);
    }
  }
}

TEST(ConfigurationStageTest, ItemsPastTheTenthEntryAreReadAndIgnored) {
  platform::MemoryFileSystem files;
  std::string file = "L\r\n";
  // Fifteen items with the name: E11 to E14 are items 12 to 15, and entry 10 must still hold E10
  // after them.
  for (int i = 1; i <= 14; ++i) file += "E" + std::to_string(i) + "\r\n";
  files.addFile("/VOLTALLY.CFG", file);
  InputChannels channels(files);
  RunState state;
  openConfiguration(channels);
  EXPECT_THROW(readConfiguration(channels, state), RunError);
  EXPECT_EQ(state.item_count, 11);
  EXPECT_EQ(state.exclusions.entry(10), "E10");
}

// A 16-bit count would turn negative after 32,767 items, switching every
// exclusion off, and after 65,536 more let later items overwrite entries.
TEST(ConfigurationStageTest, NoNumberOfItemsChangesTheEntriesInForce) {
  platform::MemoryFileSystem files;
  // The name is item 1 and DIR4 item 2, so 70,000 commas put DIR9 at item 70,002, beyond the range
  // of a 16-bit count, with empty items in between.
  files.addFile("/VOLTALLY.CFG", "L\r\nDIR4" + std::string(70'000, ',') + "DIR9\r\n");
  InputChannels channels(files);
  RunState state;
  openConfiguration(channels);
  EXPECT_THROW(readConfiguration(channels, state), RunError);
  EXPECT_EQ(state.item_count, 11);
  EXPECT_EQ(state.exclusions.entry(1), "DIR4");
  // Both directions matter: the early entry still excludes its directory, and the late item has
  // not become an entry.
  EXPECT_TRUE(isExcluded("C:\\PCB\\DIR4", state.exclusions, state.item_count));
  EXPECT_FALSE(isExcluded("C:\\PCB\\DIR9", state.exclusions, state.item_count));
}

// What the stage notes of a configuration that loses what it says, and of
// one that ends by any signal but its end; each kind once, at its first item.
TEST(ConfigurationStageTest, ProblemsOfWhatIsRead) {
  // The name and ten entries, exactly what is kept; the rows below append to it to go past the
  // limit.
  std::string eleven = "L\r\n";
  for (int i = 1; i <= 10; ++i) eleven += "E" + std::to_string(i) + "\r\n";
  using Kind = ProblemKind;
  struct Row {
    const char* name;
    std::string file;
    std::vector<std::pair<Kind, int>> problems;  // kind and item
  };
  // A line feed counts as joining only when more text follows it in the item. Where two items have
  // the same fault, as items 2 and 3 of the fourth row, the first alone is noted. An empty item
  // past the eleventh loses nothing, so the number goes to the next one with text. The overlong
  // item fails while being read, is not counted, and is still reported as item 2.
  const Row kRows[] = {
      {"CR LF", "L\r\nDIR3\r\n", {}},
      {"LF alone after the last item", "L\r\nDIR3\n", {}},
      {"LF alone", "L\nDIR3\nDIR4\n", {{Kind::kConfigurationLinesJoined, 1}}},
      {"LF alone in a later item",
       "L\r\nDIR3\nDIR4\r\nDIR5\nDIR6\r\n",
       {{Kind::kConfigurationLinesJoined, 2}}},
      {"eleven items", eleven, {}},
      {"eleven items and an empty line", eleven + "\r\n", {}},
      {"a twelfth item", eleven + "E11\r\nE12\r\n", {{Kind::kConfigurationItemsIgnored, 12}}},
      {"a thirteenth after an empty twelfth",
       eleven + "\r\nE12\r\n",
       {{Kind::kConfigurationItemsIgnored, 13}}},
      {"an item too long",
       "L\r\n" + std::string(32'767, 'X') + "\r\nDIR4\r\n",
       {{Kind::kConfigurationCutShort, 2}}},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    platform::MemoryFileSystem files;
    files.addFile("/VOLTALLY.CFG", row.file);
    InputChannels channels(files);
    RunState state;
    openConfiguration(channels);
    try {
      readConfiguration(channels, state);
    } catch (const RunError& signal) {
      // Called as the loop would call it, since a reading cut short is noted here and not during
      // the read. The end of the file adds no problem, and both ways lead on to the directory
      // list.
      EXPECT_EQ(onConfigurationEnd(state, signal).step, Step::kReadDirectoryList);
    }
    std::vector<std::pair<Kind, int>> noted;
    for (const Problem& problem : state.problems) noted.emplace_back(problem.kind, problem.item);
    EXPECT_EQ(noted, row.problems);
  }
}

TEST(ConfigurationStageTest, MissingFileRaisesOnOpen) {
  platform::MemoryFileSystem files;
  InputChannels channels(files);
  try {
    openConfiguration(channels);
    // Reached only if the open succeeds, which would otherwise let the test pass without checking
    // a code.
    FAIL() << "no signal";
  } catch (const RunError& error) {
    EXPECT_EQ(error.code(), ErrorCode::kFileNotFound);
  }
}

}  // namespace
}  // namespace voltally
