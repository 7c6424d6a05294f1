// Runs the program on a real terminal: inside tmux at 80 x 25, where it
// draws the display itself, and compares the screen tmux shows.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "program_run.h"
#include "testing/list_record.h"
#include "testing/pseudo_terminal.h"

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

// The rows `first` to `first + count - 1` of a screen, counted from 0, with
// their trailing blanks removed.
std::string screenRows(const std::string& screen, int first, int count) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < screen.size()) {
    const std::size_t end = screen.find('\n', at);
    lines.push_back(screen.substr(at, end == std::string::npos ? std::string::npos : end - at));
    at = end == std::string::npos ? screen.size() : end + 1;
  }
  std::string rows;
  for (int row = first; row < first + count; ++row) {
    rows += row >= 0 && row < static_cast<int>(lines.size()) ? lines[row] + "\n" : "\n";
  }
  return trimLines(rows);
}

// Waits, up to two seconds, until the pane shows `text`.
bool waitForPane(const std::string& tmux, std::string_view text) {
  for (int i = 0; i < 400; ++i) {
    if (capture(tmux + "capture-pane -p -t 0").find(text) != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

void resizePane(const std::string& tmux, int rows, int columns) {
  std::system(
      (tmux + "resize-window -t 0 -x " + std::to_string(columns) + " -y " + std::to_string(rows))
          .c_str());
}

// A terminal resized while the report is drawn: made taller, it shows the
// display in its top rows and scrolls it there; made shorter, it shows the
// rows that end at the display's cursor, as the unresized one does at the
// end.
TEST(TerminalTest, ATerminalResizedMidwayStillShowsTheDisplay) {
  if (!haveTmux()) GTEST_SKIP() << "tmux is not installed, so no real terminal can be driven";
  ScratchFolder scratch;
  const fs::path board = scratch.path() / "board";
  manyDirectories(board, 64);
  // Directory 40's listing reads nothing in either run.
  writeFile(board / "DIR40", "");
  const TerminalScreen unresized = runInTmux(board, 25, 80);
  ASSERT_TRUE(unresized.ended);
  ASSERT_EQ(unresized.cursor, "23,0\n");
  struct Row {
    int rows;
    int shown_from;  // the row of the unresized screen on the resized one's first
    int shown;       // rows of the unresized screen on the resized one
  };
  for (const Row row : {Row{35, 0, 25}, Row{15, 9, 15}}) {
    SCOPED_TRACE(std::to_string(row.rows) + " rows");
    // The run waits at directory 40's listing, a terminal no one types on,
    // until that terminal goes away.
    fs::remove(board / "DIR40");
    auto held = std::make_unique<platform::PseudoTerminal>();
    fs::create_symlink(held->slavePath(), board / "DIR40");
    const TerminalScreen resized = runInTmux(board, 25, 80, [&](const std::string& tmux) {
      waitForPane(tmux, "39) ");
      resizePane(tmux, row.rows, 80);
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      held.reset();
    });
    ASSERT_TRUE(resized.ended);
    EXPECT_EQ(screenRows(resized.screen, 0, row.shown),
              screenRows(unresized.screen, row.shown_from, row.shown));
    EXPECT_EQ(resized.cursor, std::to_string(23 - row.shown_from) + ",0\n");
  }
}

// One resize while the report is drawn is drawn once; then the display
// scrolls by line feeds again, whether the terminal was made taller,
// shorter or narrower.
TEST(TerminalTest, AResizeMidwayIsDrawnOnceAndScrollingGoesOn) {
  ScratchFolder scratch;
  const fs::path board = scratch.path() / "board";
  manyDirectories(board, 341);
  constexpr std::string_view kRepaint = "\x1b[H\x1b[2J";
  struct Size {
    int rows;
    int columns;
  };
  for (const Size size : {Size{35, 80}, Size{15, 80}, Size{25, 60}}) {
    SCOPED_TRACE(std::to_string(size.columns) + " x " + std::to_string(size.rows));
    fs::remove(board / "DIR40");
    auto held = std::make_unique<platform::PseudoTerminal>();
    fs::create_symlink(held->slavePath(), board / "DIR40");
    TerminalRun run(board);
    ASSERT_TRUE(run.waitForDrawn("39) ", std::chrono::milliseconds(10'000))) << run.drawn();
    const std::size_t resized_at = run.drawn().size();
    run.resize(size.rows, size.columns);
    run.waitForDrawn(kRepaint, std::chrono::milliseconds(2'000));
    held.reset();
    const ProgramRun ended = run.wait(std::chrono::milliseconds(10'000));
    ASSERT_FALSE(ended.timed_out);
    const std::string after = ended.output.substr(resized_at);
    EXPECT_NE(after.find("341) "), std::string::npos);
    int repaints = 0;
    for (std::size_t at = after.find(kRepaint); at != std::string::npos;
         at = after.find(kRepaint, at + 1)) {
      ++repaints;
    }
    EXPECT_EQ(repaints, 1);
  }
}

// The wait for a key in a terminal made smaller shows the rows that end at
// its prompt, with the cursor after it; made as large as before again, the
// screen and the cursor are those of a terminal never resized, so that
// what the shell writes once Ctrl-C ends the run starts after the prompt.
TEST(TerminalTest, TheKeyWaitStaysInViewWhenTheTerminalIsResized) {
  if (!haveTmux()) GTEST_SKIP() << "tmux is not installed, so no real terminal can be driven";
  ScratchFolder scratch;
  const fs::path board = scratch.path() / "board";
  writeFile(board / "VOLTALLY.CFG", "DIRLIST\r\n");
  writeFile(board / "DIRLIST", listRecord("DIR%1", "Bad number"));
  constexpr std::string_view kPrompt = "Hit any key to return to system";
  const auto withResizes = [&](const std::vector<int>& heights) {
    return runInTmux(board, 25, 80, [&](const std::string& tmux) {
      waitForPane(tmux, kPrompt);
      for (int rows : heights) {
        resizePane(tmux, rows, 80);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
      }
      std::system((tmux + "send-keys -t 0 C-c").c_str());
    });
  };
  const TerminalScreen unresized = withResizes({});
  ASSERT_TRUE(unresized.ended);
  const int cursor_row = std::stoi(unresized.cursor);
  const std::string cursor_column = unresized.cursor.substr(unresized.cursor.find(','));
  // The five rows that end at the cursor hold the error line and the prompt.
  ASSERT_NE(cursor_column, ",0\n");
  ASSERT_GE(cursor_row, 4);
  const std::string last_rows = screenRows(unresized.screen, cursor_row - 4, 5);
  ASSERT_NE(last_rows.find("Type mismatch in module VOLTALLY at step 7"), std::string::npos)
      << unresized.screen;
  ASSERT_NE(last_rows.find(kPrompt), std::string::npos) << unresized.screen;
  {
    SCOPED_TRACE("made smaller");
    const TerminalScreen shown = withResizes({5});
    ASSERT_TRUE(shown.ended);
    EXPECT_EQ(trimLines(shown.screen), last_rows);
    EXPECT_EQ(shown.cursor, "4" + cursor_column);
  }
  {
    SCOPED_TRACE("made smaller, then as before");
    const TerminalScreen shown = withResizes({5, 25});
    ASSERT_TRUE(shown.ended);
    EXPECT_EQ(trimLines(shown.screen), trimLines(unresized.screen));
    EXPECT_EQ(shown.cursor, unresized.cursor);
  }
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
