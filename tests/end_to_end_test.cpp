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
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "program_run.h"
#include "run/command_line.h"
#include "testing/list_record.h"

namespace voltally::testing {
namespace {

namespace fs = std::filesystem;

constexpr const char* kExpectedReport = "expected-report";
constexpr const char* kExpectedCheck = "expected-check";
// What the run writes on standard error, for a board whose report is not the
// board's (status 3), its paths as if the scratch folder were the root.
constexpr const char* kExpectedErrors = "expected-errors";

std::vector<fs::path> boards() {
  std::vector<fs::path> found;
  for (const fs::directory_entry& entry : fs::directory_iterator(VOLTALLY_BOARDS)) {
    // Plain files lying beside the board folders are passed over.
    if (entry.is_directory()) found.push_back(entry.path());
  }
  // A directory iterator gives its entries in no fixed order; sorting makes the tests visit the
  // boards in the same order on every machine.
  std::sort(found.begin(), found.end());
  return found;
}

// The board's files, without its expected outputs, in a folder of their own.
void copyBoard(const fs::path& board, const fs::path& to) {
  fs::copy(board, to, fs::copy_options::recursive);
  fs::remove(to / kExpectedReport);
  fs::remove(to / kExpectedCheck);
  fs::remove(to / kExpectedErrors);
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
    const bool not_the_boards = fs::exists(board / kExpectedErrors);
    EXPECT_EQ(run.exit_status, not_the_boards ? 3 : 0);
    EXPECT_EQ(withoutFolder(run.errors, scratch.path()),
              not_the_boards ? readFile(board / kExpectedErrors) : "");
    EXPECT_EQ(run.output, readFile(board / kExpectedReport));
  }
}

TEST(EndToEndTest, HelpVersionAndUsageErrorsInsteadOfTheReport) {
  const fs::path road = fs::path(VOLTALLY_BOARDS) / "overview-road";
  const std::string kSee = "; see voltally --help\n";
  struct Row {
    std::vector<std::string> arguments;
    bool on_a_board;
    int status;
    std::string output;  // the whole standard output
    std::string errors;
  };
  const Row kRows[] = {
      {{"--version"}, false, 0, "voltally 1.5 (02/15/92)\n", ""},
      {{"--version"}, true, 0, "voltally 1.5 (02/15/92)\n", ""},
      {{"--help"}, true, 0, helpText(), ""},
      {{"--help", "--version"}, true, 0, helpText(), ""},
      // a slip of the keyboard writes no report, on a board or not
      {{"STATS.TXT"},
       true,
       2,
       "",
       "voltally: unexpected argument \"STATS.TXT\" (the report goes to standard output, or "
       "with --output to a file)" +
           kSee},
      {{"--chekc"}, true, 2, "", "voltally: unknown option \"--chekc\"" + kSee},
      {{"--check", "-o", "STATS.TXT"},
       true,
       2,
       "",
       "voltally: --check writes no report, so it takes no --output" + kSee},
      {{"-o"}, false, 2, "", "voltally: -o needs the name of a file" + kSee},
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
    EXPECT_EQ(run.exit_status, row.status);
    EXPECT_EQ(run.errors, row.errors);
    EXPECT_EQ(run.output, row.output);
    EXPECT_FALSE(fs::exists(scratch.path() / "board" / "STATS.TXT"));
  }
}

TEST(EndToEndTest, LostOutputEndsWithOneLineAndStatusOne) {
  // The opening words tell which output was lost, the report or the answer to an option; what
  // follows the colon is the system's own text for the error, as for ENOSPC, EPIPE, EBADF and
  // EFBIG.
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
    // By default, writing to a pipe without a reader raises SIGPIPE and passing the process's file
    // size limit raises SIGXFSZ, and both kill. The program must instead see the failed write,
    // print its line and exit with 1.
    EXPECT_TRUE(run.exited) << "signal " << run.signal_number;
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_EQ(run.errors, row.errors + "\n");
    if (row.file_size_limit) {
      // What was written before the limit must be the true start of the report: with a limit of
      // 512, its first 512 bytes.
      EXPECT_EQ(run.output, readFile(road / kExpectedReport).substr(0, *row.file_size_limit));
    }
  }
}

// --- voltally --check ---------------------------------------------------------

std::string withoutScratch(const std::string& output, const fs::path& scratch) {
  return withoutFolder(output, scratch);
}

// Every file under `folder` with its bytes.
std::map<std::string, std::string> contents(const fs::path& folder) {
  // Keyed by full path, two such maps are equal only if no regular file was added, removed,
  // renamed or altered in between.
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
    const bool clean = expected.find(", 0 problems, ") != std::string::npos;
    EXPECT_EQ(run.exit_status, clean ? 0 : 1);
    // The check's problems are the report run's causes of status 3, and its
    // directories those whose lines the report shows.
    EXPECT_EQ(clean, !fs::exists(board / kExpectedErrors));
    const std::string report = readFile(board / kExpectedReport);
    int lines = 0;
    for (std::size_t at = 0; at < report.size();) {
      if (report.compare(at + 2, 2, ") ") == 0) ++lines;
      const std::size_t end = report.find('\n', at);
      at = end == std::string::npos ? report.size() : end + 1;
    }
    const std::string last = expected.substr(expected.rfind('\n', expected.size() - 2) + 1);
    EXPECT_TRUE(
        last.starts_with(std::to_string(lines) + (lines == 1 ? " directory," : " directories,")))
        << last;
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
       "DIR1: problem: permission to read /board/DIR1 is denied, so the directory gets a line of "
       "zeros\n"},
      {"DIRLIST",
       "DIRLIST: problem: permission to read /board/DIRLIST is denied, so the report shows "
       "\"DIRLIST file was not found \" and no directory\n"},
      {"VOLTALLY.CFG",
       "VOLTALLY.CFG: problem: permission to read /board/VOLTALLY.CFG is denied, so the report "
       "shows only \"VOLTALLY.CFG File was not found in current directory.\"; run voltally in "
       "the folder that holds it\n"},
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

// Neither a FIFO nor a block device is opened by the report, which counts
// the directory as zeros and says so with status 3: the check tells each as
// that problem, without waiting for a writer.
TEST(CheckEndToEndTest, AFifoOrABlockDeviceIsToldAsTheProblemItIs) {
  std::optional<fs::path> block_device;
  for (const fs::directory_entry& entry : fs::directory_iterator("/dev")) {
    if (entry.is_block_file()) {
      block_device = entry.path();
      break;
    }
  }
  for (const bool fifo : {true, false}) {
    SCOPED_TRACE(fifo ? "a FIFO" : "a block device");
    if (!fifo && !block_device) {
      std::cout << "SKIPPED: no block device in /dev for the block device's row\n";
      continue;
    }
    ScratchFolder scratch;
    const fs::path board = scratch.path() / "board";
    copyBoard(fs::path(VOLTALLY_BOARDS) / "overview-road", board);
    fs::remove(board / "DIR1");
    if (fifo) {
      ASSERT_EQ(::mkfifo((board / "DIR1").c_str(), 0600), 0);
    } else {
      fs::create_symlink(*block_device, board / "DIR1");
    }
    RunOptions options = check();
    options.time_limit = std::chrono::milliseconds(5000);
    const ProgramRun run = runProgram(board, options);
    EXPECT_FALSE(run.timed_out);
    EXPECT_EQ(run.exit_status, 1);
    const std::string link = fifo ? "" : " a link to " + block_device->string() + ",";
    EXPECT_NE(withoutScratch(run.output, scratch.path())
                  .find("DIR1: problem: /board/DIR1 is" + link +
                        " a FIFO, a socket or a block device, not a file, so the directory gets "
                        "a line of zeros\n"),
              std::string::npos)
        << run.output;
    RunOptions report;
    report.time_limit = std::chrono::milliseconds(5000);
    EXPECT_EQ(runProgram(board, report).exit_status, 3);
  }
}

// A drive whose link leads nowhere, and a listing that is a link to a device
// that never ends: the check says which, and opens neither.
TEST(CheckEndToEndTest, LinksAreToldWithWhereTheyLead) {
  ScratchFolder scratch;
  const fs::path pcb = scratch.path() / "bbs/drive_c/pcb";
  fs::create_directories(pcb);
  writeFile(pcb / "VOLTALLY.CFG", "DIRLIST\r\n");
  writeFile(pcb / "DIRLIST", listRecord("D:\\FILES\\DIR1", "On the USB disk") +
                                 listRecord("DIR2", "Zeros for ever"));
  fs::create_directory_symlink("/media/voltally-test/USB", scratch.path() / "bbs/drive_d");
  fs::create_symlink("/dev/zero", pcb / "DIR2");
  ProgramRun run = runProgram(pcb, check());
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(withoutScratch(run.output, scratch.path()),
            "C: is /bbs/drive_c, the folder drive_c above the current folder\n"
            "D: is /bbs/drive_d, beside it, a link to /media/voltally-test/USB, which does not "
            "exist\n"
            "the current folder, /bbs/drive_c/pcb, is C:\\pcb\n"
            "D:\\FILES\\DIR1: problem: D: is /bbs/drive_d, a link to /media/voltally-test/USB, "
            "which does not exist, so the directory gets a line of zeros\n"
            "DIR2: note: /bbs/drive_c/pcb/DIR2 is a link to /dev/zero, a device that never ends "
            "(the check opens no device), so the report would read it for ever\n"
            "2 directories, 1 problem, 1 note\n");
}

TEST(CheckEndToEndTest, LostOutputEndsWithOneLineAndStatusOne) {
  ScratchFolder scratch;
  copyBoard(fs::path(VOLTALLY_BOARDS) / "two-directories", scratch.path() / "board");
  RunOptions options = check();
  options.to = OutputTo::kFullDevice;
  ProgramRun run = runProgram(scratch.path() / "board", options);
  EXPECT_TRUE(run.exited);
  EXPECT_EQ(run.exit_status, 1);
  // The check's lost output is told in the words used for --help and --version, not in those for
  // the report.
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
  // The terminal adds the CR.
  output.erase(std::remove(output.begin(), output.end(), '\r'), output.end());
  for (const char byte : output) {
    EXPECT_TRUE(static_cast<unsigned char>(byte) >= 0x20 || byte == '\n') << output;
  }
  EXPECT_NE(output.find("KYBD: note: names the keyboard (the check opens no device): the report "
                        "reads the keys typed at its terminal as the listing, and where it has "
                        "none (under cron) the directory gets a line of zeros\n"),
            std::string::npos)
      << output;
  EXPECT_NE(output.find("DIR2←[2J←]0;pwn•: problem: holds the control byte 1Bh (←), which no "
                        "MS-DOS name may hold, so the directory gets a line of zeros\n"),
            std::string::npos)
      << output;
}

}  // namespace
}  // namespace voltally::testing
