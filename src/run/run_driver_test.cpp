#include "run/run_driver.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "input/input_channels.h"
#include "report/console_writer.h"
#include "testing/list_record.h"
#include "testing/memory_file_system.h"
#include "testing/memory_keyboard.h"
#include "testing/memory_standard_output.h"
#include "testing/memory_terminal.h"

namespace voltally {
namespace {

const std::string kRule(75, '\xC4');

// A board in memory: the working directory is the root folder.
struct Board {
  platform::MemoryFileSystem files;

  Board() {
    files.addFile("/VOLTALLY.CFG", "DIRLIST\r\n");
    files.addFile("/DIRLIST", listRecord("DIR1", "One") + listRecord("DIR2", "Two"));
    // Sizes end in column 21.
    files.addFile("/DIR1", "A.ZIP            1000\r\nB.ZIP             234\r\n");
    files.addFile("/DIR2", "C.ZIP               5\r\n");
  }

  // The report after the seven opening lines, and the exit status.
  std::pair<std::string, int> runRedirected() {
    platform::MemoryStandardOutput output;
    platform::MemoryKeyboard keyboard;
    InputChannels channels(files);
    ConsoleWriter console(output, nullptr);
    RunDriver driver(console, channels, keyboard);
    int status = driver.run();
    EXPECT_EQ(files.openHandles(), 0u);
    std::string report = output.bytes();
    std::size_t body = report.find(kRule + "\r\n") + kRule.size() + 2;
    return {report.substr(body), status};
  }
};

TEST(RunDriverTest, OrdinaryRun) {
  Board board;
  auto [report, status] = board.runRedirected();
  EXPECT_EQ(report,
            " 1) One                         1,234  (        1,234)       2  (        2)\r\n"
            " 2) Two                             5  (        1,239)       1  (        3)\r\n" +
                kRule + "\r\n@XFF\r\n");
  EXPECT_EQ(status, 0);
}

TEST(RunDriverTest, EachListingOpenedHintsTheNextOneNotLeftOut) {
  Board board;
  board.files.addFile("/VOLTALLY.CFG", "DIRLIST\r\nXXX2\r\nEND\r\n");
  board.files.addFile("/DIRLIST", listRecord("DIR1", "One") + listRecord("DIR2", "Two") +
                                      listRecord("DIR3", "Three") + listRecord("DIR4", "Four"));
  board.files.addFile("/DIR3", "D.ZIP               7\r\n");
  board.files.addFile("/DIR4", "");
  const int status = board.runRedirected().second;
  EXPECT_EQ(status, 0);
  EXPECT_EQ(board.files.expectedReads(), (std::vector<std::string>{"/DIR3", "/DIR4"}));
}

TEST(RunDriverTest, ReadFailuresEndAStageLikeTheEndOfItsFile) {
  Board board;
  // A directory file that cannot be read gives a line of zeros.
  board.files.failReads("/DIR1", platform::HostError::kFailure);
  auto [report, status] = board.runRedirected();
  EXPECT_EQ(report.substr(0, 77),
            " 1) One                             0  (            0)       0  (        0)\r\n");
}

TEST(RunDriverTest, SignalInsideOnDirectoryEndIsUnhandled) {
  Board board;
  // The close in onDirectoryEnd fails after the line is written.
  board.files.failClose("/DIR1", platform::HostError::kFailure);
  auto [report, status] = board.runRedirected();
  EXPECT_EQ(report,
            " 1) One                         1,234  (        1,234)       2  (        2)\r\n"
            "\r\nPath/File access error in module VOLTALLY at step 7\r\n");
  EXPECT_EQ(status, 0);
}

// The run notes what makes its report other than the board's as it goes:
// each listing its scan did not read to the end, and the end by the error
// line; a listing read to its end, however little it counts, is none.
TEST(RunDriverTest, ProblemsAreNotedAsTheRunMeetsThem) {
  Board board;
  board.files.addFile("/DIRLIST", listRecord("DIR1", "Read whole") + listRecord("DIR9", "Missing") +
                                      listRecord("DIR3", "Read fails") +
                                      listRecord("DIR4", "Long line") +
                                      listRecord("DIR5", "Bad size") + listRecord("DIR%1", "End"));
  board.files.addFile("/DIR1", "no file named here\r\n");
  board.files.addFile("/DIR3", "C.ZIP               5\r\n");
  board.files.failReads("/DIR3", platform::HostError::kFailure);
  board.files.addFile("/DIR4", "D.ZIP              40\r\n" + std::string(32'767, 'x') + "\r\n");
  board.files.addFile("/DIR5", "E.ZIP             100\r\nF.ZIP            1.5%\r\n");
  board.files.addFile("/DIR%1", "");
  platform::MemoryStandardOutput output;
  platform::MemoryKeyboard keyboard;
  InputChannels channels(board.files);
  ConsoleWriter console(output, nullptr);
  RunDriver driver(console, channels, keyboard);
  EXPECT_EQ(driver.run(), 0);
  using Kind = ProblemKind;
  const std::vector<Problem> expected = {
      {.kind = Kind::kListingNotRead, .code = ErrorCode::kFileNotFound, .record = 2},
      {.kind = Kind::kListingNotRead,
       .code = ErrorCode::kPathFileAccessError,
       .record = 3,
       .opened = true},
      {.kind = Kind::kListingNotRead,
       .code = ErrorCode::kIllegalFunctionCall,
       .record = 4,
       .files = 1,
       .bytes = 40,
       .opened = true},
      {.kind = Kind::kListingNotRead,
       .code = ErrorCode::kTypeMismatch,
       .record = 5,
       .files = 1,
       .bytes = 100,
       .opened = true},
      {.kind = Kind::kEndedEarly,
       .code = ErrorCode::kTypeMismatch,
       .record = 6,
       .step = Step::kScanDirectory},
  };
  EXPECT_EQ(driver.state().problems, expected);
}

TEST(RunDriverTest, UnhandledSignalWaitsForAKeyAtTheConsole) {
  Board board;
  board.files.addFile("/DIRLIST", listRecord("DIR%1", "Bad number"));
  platform::MemoryStandardOutput output(/*console=*/true);
  platform::MemoryTerminal terminal(25, 80);
  platform::MemoryKeyboard keyboard(/*console=*/true);
  InputChannels channels(board.files);
  ConsoleWriter console(output, &terminal);
  RunDriver driver(console, channels, keyboard);
  EXPECT_EQ(driver.run(), 0);
  EXPECT_EQ(keyboard.waits(), 1);
  std::string screen = terminal.screen();
  std::size_t message = screen.find(
      "\n\nType mismatch in module VOLTALLY at step 7\n\n"
      "Hit any key to return to system\n");
  EXPECT_NE(message, std::string::npos) << screen;
}

TEST(RunDriverTest, NoKeyWaitWhenOutputIsRedirected) {
  Board board;
  board.files.addFile("/DIRLIST", listRecord("DIR%1", "Bad number"));
  platform::MemoryStandardOutput output;
  platform::MemoryKeyboard keyboard(/*console=*/true);
  InputChannels channels(board.files);
  ConsoleWriter console(output, nullptr);
  RunDriver driver(console, channels, keyboard);
  EXPECT_EQ(driver.run(), 0);
  EXPECT_EQ(keyboard.waits(), 0);
  EXPECT_NE(output.bytes().find("\r\n\r\nType mismatch in module VOLTALLY at step 7\r\n"),
            std::string::npos);
}

// Boards whose reports hold every kind of line: a directory with its counts,
// one whose listing is missing, the closing lines or the error line.
struct FailingOutputBoard {
  const char* name;
  std::string configuration;
  std::string list;
};

struct Outcome {
  std::string bytes;
  std::string diagnostics;
  int status;
};

// `fail` sets up the output's failure before the run.
template <typename SetUp>
Outcome runFailing(const FailingOutputBoard& board, SetUp fail) {
  platform::MemoryFileSystem files;
  files.addFile("/VOLTALLY.CFG", board.configuration);
  files.addFile("/DIRLIST", board.list);
  files.addFile("/DIR1", "A.ZIP            1000\r\n");
  files.addFile("/DIR%1", "");
  platform::MemoryStandardOutput output;
  fail(output);
  platform::MemoryKeyboard keyboard;
  InputChannels channels(files);
  ConsoleWriter console(output, nullptr);
  RunDriver driver(console, channels, keyboard);
  const int status = driver.run();
  EXPECT_EQ(files.openHandles(), 0u);
  return {output.bytes(), output.diagnostics(), status};
}

// Every byte of each report, each way a write can fail: whatever stage is
// writing, the bytes before the failing one are out, the run ends soundly with
// one line on standard error and status 1, and no handler goes past its table.
TEST(RunDriverTest, OutputFailingAtAnyByteEndsSoundly) {
  using Kind = platform::WriteOutcome::Kind;
  struct Failure {
    const char* name;
    Kind kind;
    platform::HostError host;
    ErrorCode code;  // what a hard failure raises
  };
  using platform::HostError;
  // clang-format off
  const Failure kFailures[] = {
      {"refused",            Kind::kLost,        HostError::kFailure,      ErrorCode::kDeviceIoError},
      {"device failure",     Kind::kHardFailure, HostError::kFailure,      ErrorCode::kDeviceIoError},
      {"device unavailable", Kind::kHardFailure, HostError::kNoDevice,     ErrorCode::kDeviceUnavailable},
      {"write protected",    Kind::kHardFailure, HostError::kAccessDenied, ErrorCode::kPermissionDenied},
  };
  const std::string two = listRecord("DIR1", "One") + listRecord("DIR2", "Missing");
  const FailingOutputBoard kBoards[] = {
      {"closing lines", "DIRLIST\r\n",           two},
      {"error line",    "DIRLIST\r\n",           two + listRecord("DIR%1", "Bad")},
      {"all left out",  "DIRLIST\r\nDIR1\r\nDIR2\r\n", two},
  };
  // clang-format on
  const std::string kErrorLine = "\r\nType mismatch in module VOLTALLY at step 7\r\n";
  const std::string diagnostic = "voltally: the report could not be written whole: it failed\n";
  for (const FailingOutputBoard& board : kBoards) {
    const Outcome whole = runFailing(board, [](platform::MemoryStandardOutput&) {});
    ASSERT_EQ(whole.status, 0);
    // The error line is written as the run ends: a device failure there
    // only loses its byte.
    const std::size_t final_lines_at = whole.bytes.ends_with(kErrorLine)
                                           ? whole.bytes.size() - kErrorLine.size()
                                           : std::string::npos;
    for (const Failure& failure : kFailures) {
      const platform::WriteOutcome outcome{failure.kind, failure.host, "it failed"};
      for (std::size_t n = 0; n < whole.bytes.size(); ++n) {
        SCOPED_TRACE(std::string(board.name) + ", " + failure.name + " at byte " +
                     std::to_string(n));
        // A device that stays dead: nothing after the failing byte gets out.
        const Outcome dead = runFailing(
            board, [&](platform::MemoryStandardOutput& output) { output.failFrom(n, outcome); });
        EXPECT_EQ(dead.bytes, whole.bytes.substr(0, n));
        EXPECT_EQ(dead.diagnostics, diagnostic);
        EXPECT_EQ(dead.status, 1);

        // A device that fails once: a refused byte is lost and the rest goes
        // on; a device failure ends the report with the error line.
        const Outcome once = runFailing(
            board, [&](platform::MemoryStandardOutput& output) { output.failOnly(n, outcome); });
        if (failure.kind == Kind::kHardFailure && n < final_lines_at) {
          const std::string message(errorMessage(failure.code));
          EXPECT_EQ(once.bytes.substr(0, n), whole.bytes.substr(0, n));
          const std::string rest = once.bytes.substr(std::min(n, once.bytes.size()));
          EXPECT_TRUE(rest.starts_with("\r\n" + message + " in module VOLTALLY at step ")) << rest;
          EXPECT_TRUE(rest.ends_with("\r\n")) << rest;
          EXPECT_EQ(rest.size(), 2 + message.size() + 28 + 1 + 2) << rest;
        } else {
          std::string expected = whole.bytes;
          expected.erase(n, 1);
          EXPECT_EQ(once.bytes, expected);
        }
        EXPECT_EQ(once.diagnostics, diagnostic);
        EXPECT_EQ(once.status, 1);
      }
    }
  }
}

}  // namespace
}  // namespace voltally
