// Runs the program on every board under tests/boards/ and compares the whole
// report with the board's expected-report, byte for byte, and the whole
// output of voltally --check with its expected-check; and checks what the
// check must never do: write a report, change a file, open a device, put a
// control byte on the terminal.
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "program_run.h"
#include "run/command_line.h"
#include "tally/list_record.h"

namespace voltally::testing {
namespace {

namespace fs = std::filesystem;

constexpr const char* kExpectedReport = "expected-report";
constexpr const char* kExpectedCheck = "expected-check";

std::vector<fs::path> boards() {
  std::vector<fs::path> found;
  for (const fs::directory_entry& entry : fs::directory_iterator(VOLTALLY_BOARDS)) {
    if (entry.is_directory()) found.push_back(entry.path());
  }
  std::sort(found.begin(), found.end());
  return found;
}

// The board's files, without its expected outputs, in a folder of their own.
void copyBoard(const fs::path& board, const fs::path& to) {
  fs::copy(board, to, fs::copy_options::recursive);
  fs::remove(to / kExpectedReport);
  fs::remove(to / kExpectedCheck);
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
      {{"--check", "--help"}, true, report},
      {{"--CHECK"}, true, report},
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
      {"full device", OutputTo::kFullDevice, {}, {}, kReport + "No space left on device"},
      {"pipe closed early", OutputTo::kPipeClosedEarly, {}, {}, kReport + "Broken pipe"},
      {"closed", OutputTo::kClosed, {}, {}, kReport + "Bad file descriptor"},
      {"past the file size limit", OutputTo::kFile, {}, 512, kReport + "File too large"},
      {"--version, full device",
       OutputTo::kFullDevice,
       {"--version"},
       {},
       kAnswer + "No space left on device"},
      {"--version, pipe closed early",
       OutputTo::kPipeClosedEarly,
       {"--version"},
       {},
       kAnswer + "Broken pipe"},
      {"--help, closed", OutputTo::kClosed, {"--help"}, {}, kAnswer + "Bad file descriptor"},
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

// --- voltally --check ---------------------------------------------------------

void replaceAll(std::string& text, const std::string& what, const std::string& with) {
  for (std::size_t at = text.find(what); at != std::string::npos;
       at = text.find(what, at + with.size())) {
    text.replace(at, what.size(), with);
  }
}

// The output as if the scratch folder were the host's root: its path taken
// out wherever it stands, in the host's spelling and in the MS-DOS one of
// the current folder.
std::string withoutScratch(std::string output, const fs::path& scratch) {
  const std::string host = scratch.string();
  std::string dos = host;
  std::replace(dos.begin(), dos.end(), '/', '\\');
  replaceAll(output, host, "");
  replaceAll(output, dos, "");
  return output;
}

// Every file under `folder` with its bytes.
std::map<std::string, std::string> contents(const fs::path& folder) {
  std::map<std::string, std::string> files;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) {
    if (entry.is_regular_file()) files[entry.path().string()] = readFile(entry.path());
  }
  return files;
}

RunOptions check() {
  RunOptions options;
  options.arguments = {"--check"};
  return options;
}

TEST(CheckEndToEndTest, EveryBoardGivesItsExpectedCheckAndStaysAsItWas) {
  std::vector<fs::path> all = boards();
  ASSERT_FALSE(all.empty());
  for (const fs::path& board : all) {
    SCOPED_TRACE(board.filename().string());
    ASSERT_TRUE(fs::exists(board / kExpectedCheck));
    ScratchFolder scratch;
    copyBoard(board, scratch.path() / "board");
    const std::map<std::string, std::string> before = contents(scratch.path());
    ProgramRun run = runProgram(scratch.path() / "board", check());
    EXPECT_TRUE(run.exited);
    const std::string expected = readFile(board / kExpectedCheck);
    EXPECT_EQ(withoutScratch(run.output, scratch.path()), expected);
    const bool clean = expected.ends_with(", 0 findings\n");
    EXPECT_EQ(run.exit_status, clean ? 0 : 1);
    EXPECT_EQ(run.errors, "");
    EXPECT_EQ(contents(scratch.path()), before);
  }
}

TEST(CheckEndToEndTest, FilesThatCannotBeReadAreToldWithTheReason) {
  RunOptions options = check();
  if (geteuid() == 0) {
    // Root reads every file whatever its mode; the check needs a plain user.
    const passwd* nobody = getpwnam("nobody");
    if (nobody == nullptr) GTEST_SKIP() << "no user nobody to run the program without privileges";
    options.user = RunAs{nobody->pw_uid, nobody->pw_gid};
  }
  struct Row {
    const char* file;
    std::string finding;
  };
  const Row kRows[] = {
      {"DIR1",
       "DIR1: permission to read /board/DIR1 is denied, so the directory gets a line of zeros\n"},
      {"DIRLIST",
       "DIRLIST: permission to read /board/DIRLIST is denied, so the report shows \"DIRLIST file "
       "was not found \" and no directory\n"},
      {"VOLTALLY.CFG",
       "VOLTALLY.CFG: permission to read /board/VOLTALLY.CFG is denied, so the report shows only "
       "\"VOLTALLY.CFG File was not found in current directory.\"\n"},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.file);
    ScratchFolder scratch;
    const fs::path board = scratch.path() / "board";
    copyBoard(fs::path(VOLTALLY_BOARDS) / "overview-road", board);
    // The user must be able to enter the board and read all but the one file.
    fs::permissions(scratch.path(),
                    fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    fs::permissions(board, fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
    for (const fs::directory_entry& entry : fs::directory_iterator(board)) {
      fs::permissions(entry.path(), fs::perms::owner_all | fs::perms::others_read);
    }
    fs::permissions(board / row.file, fs::perms::none);
    ProgramRun run = runProgram(board, options);
    if (run.exited && run.exit_status >= kCannotBecomeUser) {
      GTEST_SKIP() << "user nobody cannot run " << VOLTALLY_BINARY << " in " << board;
    }
    EXPECT_EQ(run.exit_status, 1);
    const std::string output = withoutScratch(run.output, scratch.path());
    EXPECT_NE(output.find(row.finding), std::string::npos) << output;
  }
}

TEST(CheckEndToEndTest, AFifoIsToldWithoutWaitingForAWriter) {
  ScratchFolder scratch;
  const fs::path board = scratch.path() / "board";
  copyBoard(fs::path(VOLTALLY_BOARDS) / "overview-road", board);
  fs::remove(board / "DIR1");
  ASSERT_EQ(::mkfifo((board / "DIR1").c_str(), 0600), 0);
  RunOptions options = check();
  options.time_limit = std::chrono::milliseconds(5000);
  ProgramRun run = runProgram(board, options);
  EXPECT_FALSE(run.timed_out);
  EXPECT_NE(withoutScratch(run.output, scratch.path())
                .find("DIR1: /board/DIR1 is a FIFO or a socket, not a file, so the directory "
                      "gets a line of zeros\n"),
            std::string::npos)
      << run.output;
}

TEST(CheckEndToEndTest, LostOutputEndsWithOneLineAndStatusOne) {
  ScratchFolder scratch;
  copyBoard(fs::path(VOLTALLY_BOARDS) / "two-directories", scratch.path() / "board");
  RunOptions options = check();
  options.to = OutputTo::kFullDevice;
  ProgramRun run = runProgram(scratch.path() / "board", options);
  EXPECT_TRUE(run.exited);
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.errors,
            "voltally: standard output could not be written: No space left on device\n");
}

// On its terminal the check prints its lines and nothing else: no byte of a
// board's file reaches the terminal but as a glyph, the screen is not
// cleared, and the keyboard that a listing names is neither put into raw
// mode nor read.
TEST(CheckEndToEndTest, OnATerminalTheCheckOnlyPrintsItsLines) {
  ScratchFolder scratch;
  const fs::path board = scratch.path() / "board";
  std::string list;
  for (const char* name : {"KYBD:", "DIR2\x1b[2J\x1b]0;pwn\x07"}) list += listRecord(name, "");
  writeFile(board / "VOLTALLY.CFG", "DIRLIST\r\n");
  writeFile(board / "DIRLIST", list);
  TerminalRun run(board, {"--check"});
  ProgramRun ended = run.wait(std::chrono::milliseconds(10'000));
  ASSERT_FALSE(ended.timed_out);
  EXPECT_EQ(ended.exit_status, 1);
  EXPECT_EQ(run.mode().c_lflag, run.modeAtStart().c_lflag);
  std::string output = ended.output;
  replaceAll(output, "\r\n", "\n");  // the terminal adds the CR
  for (const char byte : output) {
    EXPECT_TRUE(static_cast<unsigned char>(byte) >= 0x20 || byte == '\n') << output;
  }
  EXPECT_NE(output.find("KYBD: names the keyboard, KYBD: (the check opens no device), so the "
                        "report reads what the device gives as the listing\n"),
            std::string::npos)
      << output;
  EXPECT_NE(output.find("DIR2←[2J←]0;pwn•: holds the control byte 1Bh (←), which no MS-DOS "
                        "name may hold, so the directory gets a line of zeros\n"),
            std::string::npos)
      << output;
}

}  // namespace
}  // namespace voltally::testing
