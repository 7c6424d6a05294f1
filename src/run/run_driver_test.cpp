#include "run/run_driver.h"

#include <gtest/gtest.h>

#include <string>

#include "input/input_channels.h"
#include "platform/memory_file_system.h"
#include "platform/memory_keyboard.h"
#include "platform/memory_standard_output.h"
#include "platform/memory_terminal.h"
#include "report/console_writer.h"

namespace voltally {
namespace {

std::string record(std::string name, std::string description) {
  name.resize(60, ' ');
  description.resize(35, ' ');
  return name + description + "\x01";
}

const std::string kRule(75, '\xC4');

// A board in memory: the working directory is the root folder.
struct Board {
  platform::MemoryFileSystem files;

  Board() {
    files.addFile("/VOLTALLY.CFG", "DIRLIST\r\n");
    files.addFile("/DIRLIST", record("DIR1", "One") + record("DIR2", "Two"));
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

TEST(RunDriverTest, UnhandledSignalWaitsForAKeyAtTheConsole) {
  Board board;
  board.files.addFile("/DIRLIST", record("DIR%1", "Bad number"));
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
  board.files.addFile("/DIRLIST", record("DIR%1", "Bad number"));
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

}  // namespace
}  // namespace voltally
