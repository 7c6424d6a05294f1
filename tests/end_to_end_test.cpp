// Runs the program on every board under tests/boards/ and compares the whole
// report with the board's expected-report, byte for byte.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "program_run.h"
#include "run/command_line.h"

namespace voltally::testing {
namespace {

namespace fs = std::filesystem;

constexpr const char* kExpectedReport = "expected-report";

std::vector<fs::path> boards() {
  std::vector<fs::path> found;
  for (const fs::directory_entry& entry : fs::directory_iterator(VOLTALLY_BOARDS)) {
    if (entry.is_directory()) found.push_back(entry.path());
  }
  std::sort(found.begin(), found.end());
  return found;
}

// The board's files, without its expected report, in a folder of their own.
void copyBoard(const fs::path& board, const fs::path& to) {
  fs::copy(board, to, fs::copy_options::recursive);
  fs::remove(to / kExpectedReport);
}

TEST(EndToEndTest, EveryBoardGivesItsExpectedReport) {
  std::vector<fs::path> all = boards();
  ASSERT_FALSE(all.empty());
  for (const fs::path& board : all) {
    SCOPED_TRACE(board.filename().string());
    ASSERT_TRUE(fs::exists(board / kExpectedReport));
    ScratchFolder scratch;
    copyBoard(board, scratch.path() / "board");
    ProgramRun run = runProgram(scratch.path() / "board");
    EXPECT_TRUE(run.exited);
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.errors, "");
    EXPECT_EQ(run.output, readFile(board / kExpectedReport));
  }
}

TEST(EndToEndTest, HelpAndVersionAnswerInsteadOfTheReport) {
  const fs::path road = fs::path(VOLTALLY_BOARDS) / "overview-road";
  const std::string report = readFile(road / kExpectedReport);
  struct Row {
    std::vector<std::string> arguments;
    bool on_a_board;
    std::string expected;  // the whole standard output
  };
  const Row kRows[] = {
      {{"--version"}, false, "voltally 1.5 (02/15/92)\n"},
      {{"--version"}, true, "voltally 1.5 (02/15/92)\n"},
      {{"--help"}, true, *commandLineAnswer(std::vector<std::string_view>{"--help"})},
      // every other command line still gets the report
      {{"STATS.TXT"}, true, report},
      {{"--help", "--version"}, true, report},
      {{"-h"}, true, report},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.arguments[0] + (row.on_a_board ? " on a board" : " in an empty folder"));
    ScratchFolder scratch;
    if (row.on_a_board) copyBoard(road, scratch.path() / "board");
    fs::create_directories(scratch.path() / "board");
    RunOptions options;
    options.arguments = row.arguments;
    ProgramRun run = runProgram(scratch.path() / "board", options);
    EXPECT_TRUE(run.exited);
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.errors, "");
    EXPECT_EQ(run.output, row.expected);
  }
}

TEST(EndToEndTest, LostOutputEndsWithOneLineAndStatusOne) {
  const std::string kReport = "voltally: the report could not be written whole: ";
  const std::string kAnswer = "voltally: standard output could not be written: ";
  struct Row {
    const char* name;
    OutputTo to;
    std::vector<std::string> arguments;
    std::optional<long> file_size_limit;
    std::string errors;
  };
  const Row kRows[] = {
      {"full device",                 OutputTo::kFullDevice,      {},            {},  kReport + "No space left on device"},
      {"pipe closed early",           OutputTo::kPipeClosedEarly, {},            {},  kReport + "Broken pipe"},
      {"closed",                      OutputTo::kClosed,          {},            {},  kReport + "Bad file descriptor"},
      {"past the file size limit",    OutputTo::kFile,            {},            512, kReport + "File too large"},
      {"--version, full device",      OutputTo::kFullDevice,      {"--version"}, {},  kAnswer + "No space left on device"},
      {"--version, pipe closed early", OutputTo::kPipeClosedEarly, {"--version"}, {},  kAnswer + "Broken pipe"},
      {"--help, closed",              OutputTo::kClosed,          {"--help"},    {},  kAnswer + "Bad file descriptor"},
  };
  const fs::path road = fs::path(VOLTALLY_BOARDS) / "overview-road";
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    ScratchFolder scratch;
    copyBoard(road, scratch.path() / "board");
    RunOptions options;
    options.to = row.to;
    options.arguments = row.arguments;
    options.file_size_limit = row.file_size_limit;
    ProgramRun run = runProgram(scratch.path() / "board", options);
    EXPECT_TRUE(run.exited) << "signal " << run.signal_number;
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_EQ(run.errors, row.errors + "\n");
    if (row.file_size_limit) {
      EXPECT_EQ(run.output, readFile(road / kExpectedReport).substr(0, *row.file_size_limit));
    }
  }
}

}  // namespace
}  // namespace voltally::testing
