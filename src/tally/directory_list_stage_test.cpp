#include "tally/directory_list_stage.h"

#include <gtest/gtest.h>

#include <string>

#include "text/run_error.h"

namespace voltally {
namespace {

std::string field(std::string text, std::size_t width) {
  text.resize(width, ' ');
  return text;
}

// One 96-byte record of the host's list file.
std::string record(const std::string& name, const std::string& description, char check = '\x01') {
  return field(name, 30) + field("C:\\DISK", 30) + field(description, 35) + check;
}

// The table as text, one record a line: "name|description".
std::string cut(const std::string& list) {
  DirectoryTable table;
  std::int16_t count = 0;
  cutDirectoryList(list, table, count);
  std::string dump;
  for (int number = 1; number <= count; ++number) {
    dump += table.record(number).file_name + "|" + table.record(number).description + "\n";
  }
  return dump;
}

std::string line(const std::string& name, const std::string& description) {
  return field(name, 30) + "|" + field(description, 35) + "\n";
}

TEST(DirectoryListStageTest, CutsRecords) {
  EXPECT_EQ(cut(record("DIR1", "Games")), line("DIR1", "Games"));
  EXPECT_EQ(
      cut(record("DIR1", "A", '\x01') + record("DIR2", "B", '\x06') + record("DIR3", "C", '\x03')),
      line("DIR1", "A") + line("DIR2", "B") + line("DIR3", "C"));
}

TEST(DirectoryListStageTest, CheckByteAboveSixShiftsTheCutting) {
  // Record 2's check byte moves record 2 and record 3 one byte to the left.
  // Record 3 is 95 bytes, so its check byte (01h) is in step again.
  const std::string third = field("DIR3", 30) + field("C:\\DISK", 30) + field("C", 34) + "\x01";
  for (char check : {'x', ' ', '7', '\n'}) {
    SCOPED_TRACE(static_cast<int>(check));
    EXPECT_EQ(cut(record("DIR1", "A") + record("DIR2", "B", check) + third),
              line("DIR1", "A") +
                  line("\x01"
                       "DIR2",
                       " B") +
                  line(std::string(1, check) + "DIR3", " C"));
  }
}

TEST(DirectoryListStageTest, DroppedNulCheckByteShiftsOneRecord) {
  // readLine drops a NUL check byte, so record 2 is 95 bytes long and its
  // check position falls on the first byte of record 3 ("D", above 6): record
  // 2 is cut one byte early, and record 3 at its true start again.
  const std::string list =
      record("DIR1", "A") + record("DIR2", "B").substr(0, 95) + record("DIR3", "C");
  EXPECT_EQ(cut(list), line("DIR1", "A") +
                           line("\x01"
                                "DIR2",
                                " B") +
                           line("DIR3", "C"));
}

TEST(DirectoryListStageTest, ObserverSeesEachCheckByteAsTheCuttingTakesIt) {
  struct Watch final : DirectoryListObserver {
    void listRead(std::string_view) override {}
    void recordCut(std::int16_t record, int check_position, int code, int name_position) override {
      seen += std::to_string(record) + ": " + std::to_string(check_position) + " " +
              std::to_string(code) + " " + std::to_string(name_position) + "\n";
    }
    std::string seen;
  } watch;
  // Record 2's NUL check byte is dropped: its check position falls on "D".
  const std::string list =
      record("DIR1", "A") + record("DIR2", "B").substr(0, 95) + record("DIR3", "C");
  DirectoryTable table;
  std::int16_t count = 0;
  cutDirectoryList(list, table, count, &watch);
  EXPECT_EQ(watch.seen, "1: 96 1 1\n2: 192 68 96\n3: 287 1 192\n");
}

TEST(DirectoryListStageTest, FailuresRaise) {
  struct Row {
    const char* name;
    std::string list;
  };
  const Row kRows[] = {
      {"empty text", ""},
      {"one byte short", record("DIR1", "A").substr(0, 95)},
      {"k x 96 + r", record("DIR1", "A") + record("DIR2", "B") + "DIR3"},
      // A shift of the first record brings its name position to 0.
      {"first record shifted", record("DIR1", "A", 'x')},
      {"first check byte dropped", record("DIR1", "A").substr(0, 95) + record("DIR2", "B")},
      {"last check byte dropped", record("DIR1", "A") + record("DIR2", "B").substr(0, 95)},
      // After a shift, whole records leave the next one's check byte on a
      // description blank: the shifts add up until the cutting runs off the end.
      {"shifts add up", record("DIR1", "A") + record("DIR2", "B", 'x') + record("DIR3", "C")},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    DirectoryTable table;
    std::int16_t count = 0;
    try {
      cutDirectoryList(row.list, table, count);
      ADD_FAILURE() << "no signal";
    } catch (const RunError& error) {
      EXPECT_EQ(error.code(), ErrorCode::kIllegalFunctionCall);
    }
  }
}

TEST(DirectoryListStageTest, LongestListKeepsEveryRecord) {
  // 341 whole records fit in the longest line a read can deliver.
  std::string list;
  for (int i = 1; i <= 341; ++i) list += record("DIR" + std::to_string(i % 100), "D");
  DirectoryTable table;
  std::int16_t count = 0;
  cutDirectoryList(list, table, count);
  EXPECT_EQ(count, 341);
  EXPECT_EQ(table.record(341).file_name, field("DIR41", 30));
}

}  // namespace
}  // namespace voltally
