/*
 * Feeds byte strings to a TextDisplay and compares its cells and cursor with what the display
 * rules give. The table tests run the model without a terminal and read it through dump(). The
 * later tests attach a MemoryTerminal of the same size and call flush() before they look at it,
 * since the visible cursor is placed only there.
 */
#include "report/text_display.h"

#include <gtest/gtest.h>

#include <string>

#include "testing/memory_terminal.h"

namespace voltally {
namespace {

// A display of 4 rows by 6 columns: a window of rows 1 to 3, and row 4.
constexpr int kDisplayRows = 4;
// Narrower than the tab interval of eight, so a tab from any column here ends at the row's end.
constexpr int kDisplayColumns = 6;

// A std::string carries its length, so a case can hold a NUL byte. The cast keeps bytes from 80h
// up, such as C4h, in the unsigned range that writeByte takes.
void write(TextDisplay& display, const std::string& bytes) {
  for (char byte : bytes) display.writeByte(static_cast<std::uint8_t>(byte));
}

// Each case starts on a fresh, blank display. In "up and down", 'a' leaves the cursor at row 1,
// column 2; four downs stop at row 3, where 'b' lands; one up leads to row 2, where 'c' goes into
// column 3 and the cursor ends at column 4.
TEST(TextDisplayTest, BytesAndControlBytes) {
  struct Row {
    const char* name;
    std::string bytes;
    // 28 bytes, as each row brings its own '\n'. Row 4 is part of the comparison, so a scroll that
    // touched it would fail the case.
    std::string screen;  // 4 rows of 6 cells
    int row;
    // 7 stands for the pending wrap: the row is full, and the next stored byte moves to a new row
    // first.
    int column;
  };
  // clang-format off
  const Row kCases[] = {
      // name                    bytes                            screen                                                row col
      {"plain text",               "abc",                           "abc   \n      \n      \n      \n",                   1, 4},
      {"fills a row: pending",     "abcdef",                        "abcdef\n      \n      \n      \n",                   1, 7},
      {"wraps on the next byte",   "abcdefg",                       "abcdef\ng     \n      \n      \n",                   2, 2},
      {"line end after full row",  "abcdef\rg",                     "abcdef\ng     \n      \n      \n",                   2, 2},
      {"LF is a line advance",     "ab\ncd",                        "ab    \ncd    \n      \n      \n",                   2, 3},
      {"NUL is stored (blank)",    std::string("a\0b", 3),          std::string("a\0b   \n      \n      \n      \n", 28), 1, 4},
      {"tab stops at the row end", "a\tb",                          "a     \nb     \n      \n      \n",                   2, 2},
      {"VT homes the cursor",      "abc\x0bZ",                      "Zbc   \n      \n      \n      \n",                   1, 2},
      {"FF clears",                "abc\r\x0c" "d",                 "d     \n      \n      \n      \n",                   1, 2},
      {"right wraps to next row",  "abcde\x1c\x1cZ",                "abcde \n Z    \n      \n      \n",                   2, 3},
      {"left to the row above",    "\r\x1d" "ab",                   "     a\nb     \n      \n      \n",                   2, 2},
      {"left at row 1 stays",      "\x1dZ",                         "Z     \n      \n      \n      \n",                   1, 2},
      {"left from pending wrap",   "abcdef\x1dZ",                   "abcdeZ\n      \n      \n      \n",                   1, 7},
      {"up and down",              "a\x1f\x1f\x1f\x1f" "b\x1e" "c", "a     \n  c   \n b    \n      \n",                   2, 4},
      {"right stays on row R-1",   "\r\r" "abcdef\x1c" "Z",         "      \nabcdef\nZ     \n      \n",                   3, 2},
      // Scrolling moves the window up; row 4 is never written.
      {"scrolls at row R-1",       "1\r2\r3\r4",                    "2     \n3     \n4     \n      \n",                   3, 2},
      {"wrap at R-1 scrolls",      "\r\r" "abcdefg",                "      \nabcdef\ng     \n      \n",                   3, 2},
  };
  // clang-format on
  for (const Row& row : kCases) {
    SCOPED_TRACE(row.name);
    TextDisplay display(kDisplayRows, kDisplayColumns, nullptr);
    write(display, row.bytes);
    EXPECT_EQ(display.dump(), row.screen);
    EXPECT_EQ(display.cursorRow(), row.row);
    EXPECT_EQ(display.cursorColumn(), row.column);
  }
}

// Needs a row longer than eight columns, so that a stop inside the row can be told from the one at
// its end.
TEST(TextDisplayTest, TabsStopEveryEightColumns) {
  struct Row {
    const char* name;
    std::string bytes;
    std::string first_two_rows;  // of 16 cells
  };
  // In the last case 16 letters leave the cursor at column 17. The tab's first blank wraps to row
  // 2, the blanks go on through column 8, and 'Z' lands in column 9.
  const Row kCases[] = {
      {"to column 9", "ab\tZ", "ab      Z       \n                \n"},
      {"from a stop, a full 8", "abcdefgh\tZ", "abcdefgh        \nZ               \n"},
      {"from pending wrap", "abcdefghijklmnop\tZ", "abcdefghijklmnop\n        Z       \n"},
  };
  for (const Row& row : kCases) {
    SCOPED_TRACE(row.name);
    TextDisplay display(4, 16, nullptr);
    write(display, row.bytes);
    // Two rows of 16 cells, each with its '\n', are 34 bytes.
    EXPECT_EQ(display.dump().substr(0, 34), row.first_two_rows);
  }
}

TEST(TextDisplayTest, TerminalShowsTheCellsAsGlyphs) {
  platform::MemoryTerminal terminal(kDisplayRows, kDisplayColumns);
  TextDisplay display(kDisplayRows, kDisplayColumns, &terminal);
  // The constructor starts the terminal, before anything is written.
  EXPECT_TRUE(terminal.started());
  display.clear();
  // 1Bh is not among the bytes that act, so it is stored and shown as an arrow. 07h rings the bell
  // without taking a cell, which leaves the cursor at column 4 after three glyphs.
  write(display, "\x01\x1b\xC4\x07");
  display.flush();
  EXPECT_EQ(terminal.screen(), "\u263A\u2190\u2500\n\n\n\n");
  EXPECT_EQ(terminal.bells(), 1);
  EXPECT_EQ(terminal.cursorRow(), 1);
  EXPECT_EQ(terminal.cursorColumn(), 4);
  // After a scroll the terminal shows the moved window.
  write(display, "\rb\rc\rd");
  display.flush();
  // The first two returns reach rows 2 and 3; the third finds the cursor on the window's last row
  // and scrolls, so the row of glyphs is gone and 'd' stands in row 3.
  EXPECT_EQ(terminal.screen(), "b\nc\nd\n\n");
}

// The model's column may run one past the row, but a terminal has no such column, so flush()
// limits what it passes on: 7 becomes 6.
TEST(TextDisplayTest, PendingWrapKeepsTheVisibleCursorOnTheLastColumn) {
  platform::MemoryTerminal terminal(kDisplayRows, kDisplayColumns);
  TextDisplay display(kDisplayRows, kDisplayColumns, &terminal);
  write(display, "abcdef");
  display.flush();
  EXPECT_EQ(display.cursorColumn(), 7);
  EXPECT_EQ(terminal.cursorColumn(), 6);
}

}  // namespace
}  // namespace voltally
