// Runs the program on a real terminal: inside tmux at 80 x 25, where it
// draws the display itself, and compares the screen tmux shows.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "platform/pseudo_terminal.h"
#include "program_run.h"

namespace voltally::testing {
namespace {

namespace fs = std::filesystem;

std::string trimLines(const std::string& screen) {
  std::string out;
  std::size_t start = 0;
  while (start < screen.size()) {
    std::size_t end = screen.find('\n', start);
    if (end == std::string::npos) end = screen.size();
    std::string line = screen.substr(start, end - start);
    while (!line.empty() && line.back() == ' ') line.pop_back();
    out += line + "\n";
    start = end + 1;
  }
  return out;
}

TEST(TerminalTest, ReportOnAnEightyByTwentyFiveTerminal) {
  if (!haveTmux()) GTEST_SKIP() << "tmux is not installed, so no real terminal can be driven";
  ScratchFolder scratch;
  fs::copy(fs::path(VOLTALLY_BOARDS) / "overview-road", scratch.path() / "board",
           fs::copy_options::recursive);
  TerminalScreen shown = runInTmux(scratch.path() / "board", 25, 80);
  ASSERT_TRUE(shown.ended) << "the program did not end";

  const std::string rule =
      "───────────────────────────────────────────────────────────────────────────";
  std::string expected =
      "           PCBoard  FILE  DIRectory  Byte  and # of Files  Statistics\n"
      "           by Quillon ─ Marrowgate BBS  Version 1.5  02/15/92\n"
      "           Latest Updates available at Copper Kettle BBS (555) 555-0142\n"
      "@X00@X1F\n"
      "DIR      Description        Bytes Used     Bytes Used   Number   # of Files\n"
      " ##       for  DIR           for  DIR      Sub--Total  of Files  Sub--Total\n" +
      rule + "\n" +
      " 1) MS-DOS Utilities          339,425  (      339,425)       4  (        4)\n"
      " 3) Windows Application             0  (      339,425)       0  (        4)\n" +
      rule + "\n" + "@XFF\n";
  expected += std::string(25 - 11, '\n');
  EXPECT_EQ(trimLines(shown.screen), expected);
  // The cursor stays after the closing line (tmux counts from 0).
  EXPECT_EQ(shown.cursor, "11,0\n");
  EXPECT_EQ(shown.errors, "voltally: DIR3: there is no file " +
                              (scratch.path() / "board").string() +
                              "/DIR3, so the directory gets a line of zeros; a new directory "
                              "needs an empty listing there\n");
}

// On its terminal, --version prints its line and nothing else: the screen is
// neither cleared nor taken over, and the terminal keeps its modes.
TEST(TerminalTest, VersionOnATerminalLeavesTheScreenAlone) {
  ScratchFolder scratch;
  fs::copy(fs::path(VOLTALLY_BOARDS) / "overview-road", scratch.path() / "board",
           fs::copy_options::recursive);
  TerminalRun run(scratch.path() / "board", {"--version"});
  ProgramRun ended = run.wait(std::chrono::milliseconds(10'000));
  ASSERT_FALSE(ended.timed_out);
  EXPECT_EQ(ended.exit_status, 0);
  EXPECT_EQ(ended.output, "voltally 1.5 (02/15/92)\r\n");  // the terminal adds the CR
  EXPECT_EQ(run.mode().c_lflag, run.modeAtStart().c_lflag);
}

// Escape sequences in a description reach the terminal as glyphs (the arrow
// of code page 437 for 1Bh), so they neither clear the screen nor set the
// title, the cursor or the screen buffer; the bell rings and takes no cell.
// Redirected, the same bytes go out unchanged.
TEST(TerminalTest, EscapeSequencesInADescriptionAreShownNotObeyed) {
  if (!haveTmux()) GTEST_SKIP() << "tmux is not installed, so no real terminal can be driven";
  const std::string clear_and_title = "\x1b[2J\x1b]0;pwn\x07\x1b[31mX";
  const std::string reset_and_hide =
      "\x1b"
      "c\x1b[?25l\x1b[?1049h";
  ScratchFolder scratch;
  const fs::path board = scratch.path() / "board";
  std::string list;
  for (std::string description : {clear_and_title, reset_and_hide}) {
    std::string name = "DIR" + std::to_string(list.size() / 96 + 1);
    name.resize(60, ' ');
    description.resize(35, ' ');
    list += name + description + "\x01";
  }
  writeFile(board / "VOLTALLY.CFG", "DIRLIST\r\n");
  writeFile(board / "DIRLIST", list);

  TerminalScreen shown = runInTmux(board, 25, 80);
  ASSERT_TRUE(shown.ended) << "the program did not end";
  const std::string zeros = "             0  (            0)       0  (        0)";
  std::string screen = trimLines(shown.screen);
  EXPECT_EQ(screen.substr(0, screen.find('\n')),
            "           PCBoard  FILE  DIRectory  Byte  and # of Files  Statistics");
  EXPECT_NE(
      screen.find("\n 1) ←[2J←]0;pwn←[31mX " + zeros + "\n 2) ←c←[?25l←[?1049h   " + zeros + "\n"),
      std::string::npos)
      << screen;
  EXPECT_EQ(shown.cursor, "11,0\n");
  EXPECT_NE(shown.title, "pwn");
  EXPECT_FALSE(shown.alternate_screen);
  EXPECT_TRUE(shown.cursor_visible);

  ProgramRun redirected = runProgram(board);
  EXPECT_NE(redirected.output.find(" 1) " + clear_and_title + " " + zeros + "\r\n 2) " +
                                   reset_and_hide + "   " + zeros + "\r\n"),
            std::string::npos);
}

// The usual board: many directories, the most a list file can hold.
void manyDirectories(const fs::path& board, int count) {
  std::string list;
  for (int number = 1; number <= count; ++number) {
    std::string name = "DIR" + std::to_string(number);
    std::string description = "Files of area " + std::to_string(number);
    name.resize(60, ' ');
    description.resize(35, ' ');
    list += name + description + "\x01";
    writeFile(
        board / ("DIR" + std::to_string(number)),
        "AREA" + std::to_string(number) + ".ZIP    " + std::to_string(1000 + number) + "\r\n");
  }
  writeFile(board / "VOLTALLY.CFG", "DIRLIST\r\n");
  writeFile(board / "DIRLIST", list);
}

// Code page 437 text as the terminal shows it, one line per report line.
std::string shownAsUtf8(const std::string& report) {
  std::string out;
  for (std::size_t i = 0; i < report.size(); ++i) {
    const auto byte = static_cast<unsigned char>(report[i]);
    if (byte == '\r') continue;
    if (byte == 0xC4) {
      out += "─";
    } else {
      out += static_cast<char>(byte);
    }
  }
  return out;
}

// The display scrolls with the terminal's own scrolling: the lines that leave
// the window reach the terminal's scrollback, in order, so screen and
// scrollback together hold the whole report.
TEST(TerminalTest, ALongReportScrollsIntoTheTerminalsScrollback) {
  if (!haveTmux()) GTEST_SKIP() << "tmux is not installed, so no real terminal can be driven";
  ScratchFolder scratch;
  const fs::path board = scratch.path() / "board";
  manyDirectories(board, 341);
  const std::string report = shownAsUtf8(runProgram(board).output);
  for (int rows : {25, 50}) {
    SCOPED_TRACE(std::to_string(rows) + " rows");
    TerminalScreen shown = runInTmux(board, rows, 80);
    ASSERT_TRUE(shown.ended) << "the program did not end";
    std::string both = trimLines(shown.history + shown.screen);
    while (both.ends_with("\n\n")) both.pop_back();
    EXPECT_EQ(both, report);
    // The window's last row holds the line after the closing one; row R is
    // left blank.
    EXPECT_EQ(shown.cursor, std::to_string(rows - 2) + ",0\n");
  }
}

// A terminal made taller while the report is drawn has its bottom row
// elsewhere than the display's: the display is drawn as before, in its own
// rows, and scrolls there.
TEST(TerminalTest, ATerminalMadeTallerMidwayStillShowsTheDisplay) {
  if (!haveTmux()) GTEST_SKIP() << "tmux is not installed, so no real terminal can be driven";
  ScratchFolder scratch;
  const fs::path board = scratch.path() / "board";
  manyDirectories(board, 64);
  // Directory 40's listing reads nothing in either run.
  writeFile(board / "DIR40", "");
  const TerminalScreen unresized = runInTmux(board, 25, 80);
  ASSERT_TRUE(unresized.ended);
  // The run waits at directory 40's listing, a terminal no one types on,
  // until that terminal goes away.
  fs::remove(board / "DIR40");
  auto held = std::make_unique<platform::PseudoTerminal>();
  fs::create_symlink(held->slavePath(), board / "DIR40");
  const TerminalScreen resized = runInTmux(board, 25, 80, [&](const std::string& tmux) {
    for (int i = 0;
         i < 2000 && capture(tmux + "capture-pane -p -t 0").find("39) ") == std::string::npos;
         ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    std::system((tmux + "resize-window -t 0 -x 80 -y 35").c_str());
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    held.reset();
  });
  ASSERT_TRUE(resized.ended);
  // The display's 25 rows, at the top of the taller terminal.
  const auto rows = [](const std::string& screen) {
    std::string first;
    std::size_t at = 0;
    for (int row = 0; row < 25; ++row) {
      const std::size_t end = at < screen.size() ? screen.find('\n', at) : std::string::npos;
      first += at < screen.size() ? screen.substr(at, end - at) + "\n" : "\n";
      at = end == std::string::npos ? screen.size() : end + 1;
    }
    return trimLines(first);
  };
  EXPECT_EQ(rows(resized.screen), rows(unresized.screen));
}

// Drawn economically: each cell that changes once, scrolling with a line feed,
// and no cursor address inside a run of glyphs.
TEST(TerminalTest, TheDisplaySendsLittleMoreThanTheTextItShows) {
  ScratchFolder scratch;
  const fs::path board = scratch.path() / "board";
  manyDirectories(board, 341);
  const std::size_t shown = shownAsUtf8(runProgram(board).output).size();
  struct Geometry {
    int rows;
    int columns;
  };
  for (const Geometry geometry : {Geometry{25, 80}, Geometry{25, 40}, Geometry{50, 80}}) {
    SCOPED_TRACE(std::to_string(geometry.columns) + " x " + std::to_string(geometry.rows));
    TerminalRunOptions options;
    options.rows = geometry.rows;
    options.columns = geometry.columns;
    TerminalRun run(board, options);
    const ProgramRun ended = run.wait(std::chrono::milliseconds(10'000));
    ASSERT_FALSE(ended.timed_out);
    EXPECT_EQ(ended.exit_status, 0);
    EXPECT_LE(ended.output.size(), shown * 5 / 4 + 2048) << "for " << shown << " bytes shown";
  }
}

}  // namespace
}  // namespace voltally::testing
