// Win32Terminal draws the display on a Windows console: each cell written
// into the console's window with its glyph as UTF-16 and attribute 07h, so no
// byte of an input file ever acts on the console, and the cursor placed
// there; hostDisplayTerminal (host.h) picks the console. What start(rows,
// columns) changes, the cursor, is taken through the terminal guard.
#pragma once

#include <windows.h>

#include <vector>

#include "platform/terminal.h"

namespace voltally::platform {

class Win32Terminal : public Terminal {
 public:
  // Draws on the console screen buffer `console` (a HANDLE), in the window it
  // shows now; closes the handle at the end when `owns`.
  Win32Terminal(void* console, bool owns);
  ~Win32Terminal() override;
  Win32Terminal(const Win32Terminal&) = delete;
  Win32Terminal& operator=(const Win32Terminal&) = delete;

  int rows() const override { return rows_; }
  int columns() const override { return columns_; }
  // Makes the cursor visible; the window's cells are kept whatever the
  // display's size.
  void start(int rows, int columns) override;
  void clear() override;
  void putGlyph(int row, int column, std::string_view glyph) override;
  // Scrolls the window's cells in the screen buffer, rather than writing
  // them all again; the top row stays in the buffer above the window.
  void scrollUp() override;
  void placeCursor(int row, int column) override;
  void ringBell() override;
  void flush() override;
  // Gives the console the cursor shape it had before start().
  void restore() override;
  std::string_view failure() const override { return failure_; }

 private:
  void writeChangedCells();
  void markChanged(int first_row, int last_row, int first_column, int last_column);
  void noteFailure();

  void* console_;
  bool owns_;
  int rows_ = 25;
  int columns_ = 80;
  int window_left_ = 0;  // the window's place in the screen buffer
  int window_top_ = 0;
  bool started_ = false;
  std::vector<wchar_t> cells_;    // what the window is to show, row by row
  std::vector<CHAR_INFO> block_;  // the cells of one write, room for the window
  // The rectangle of cells changed since the last flush, counted from 1;
  // empty while first_row_ > last_row_.
  int first_row_ = 1;
  int last_row_ = 0;
  int first_column_ = 1;
  int last_column_ = 0;
  int cursor_row_ = 1;
  int cursor_column_ = 1;
  bool bell_ = false;
  // Why the console could not be written, in the system's words; fixed in
  // size, as drawing needs no memory of its own.
  char failure_text_[128] = {};
  std::string_view failure_;
};

}  // namespace voltally::platform
