// The check and the report run decide a board's problems by the same
// record: over every board of the fuzz corpus of whole runs, the check tells
// a problem exactly when the run noted one (its status 3), and counts the
// directories whose lines the report shows.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "check/board_check.h"
#include "input/input_channels.h"
#include "program_run.h"
#include "report/console_writer.h"
#include "run/run_driver.h"
#include "tally/exclusion_rule.h"
#include "testing/fuzz_board.h"
#include "testing/memory_file_system.h"
#include "testing/memory_keyboard.h"
#include "testing/memory_standard_output.h"

namespace voltally::testing {
namespace {

namespace fs = std::filesystem;

// The directories whose lines the report shows: those the exclusion rule
// keeps, up to the one an unhandled signal ended the run at.
int directoriesShown(const RunState& state) {
  if (state.current_index == 0) return 0;
  int last = state.record_count;
  for (const Problem& problem : state.problems) {
    if (problem.kind == ProblemKind::kEndedEarly && problem.record > 0) last = problem.record - 1;
  }
  int shown = 0;
  for (int index = 1; index <= last; ++index) {
    const DirectoryRecord& record = state.directories.record(index);
    if (!isExcluded(record.file_name, state.exclusions, state.item_count)) ++shown;
  }
  return shown;
}

std::string lastLine(const std::string& text) {
  return text.substr(text.rfind('\n', text.size() - 2) + 1);
}

TEST(CheckFollowsTheRunTest, OverTheFuzzCorpusOfWholeRuns) {
  const fs::path corpus = fs::path(VOLTALLY_SOURCE_DIR) / "fuzz/corpus/board_run_fuzzer";
  int boards = 0;
  int with_problems = 0;
  for (const fs::directory_entry& entry : fs::directory_iterator(corpus)) {
    SCOPED_TRACE(entry.path().filename().string());
    platform::MemoryFileSystem files;
    if (!addFuzzBoard(files, readFile(entry.path()))) continue;
    platform::MemoryStandardOutput output;
    platform::MemoryKeyboard keyboard;
    InputChannels channels(files);
    ConsoleWriter console(output, nullptr);
    RunDriver driver(console, channels, keyboard);
    ASSERT_EQ(driver.run(), 0);
    const CheckOutcome checked = checkBoard(files);
    EXPECT_EQ(checked.problems > 0, !driver.state().problems.empty()) << checked.text;
    const int shown = directoriesShown(driver.state());
    EXPECT_TRUE(
        lastLine(checked.text)
            .starts_with(std::to_string(shown) + (shown == 1 ? " directory, " : " directories, ")))
        << checked.text;
    ++boards;
    with_problems += checked.problems > 0 ? 1 : 0;
  }
  EXPECT_GT(boards, 0);
  EXPECT_GT(with_problems, 0);
  EXPECT_LT(with_problems, boards);
}

}  // namespace
}  // namespace voltally::testing
