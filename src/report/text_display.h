// TextDisplay is the model of the PC text display: R rows by W columns of
// cells, each a code page 437 byte with attribute 07h, a cursor with its
// pending-wrap state, a text window of rows 1 to R-1 that scrolls, and row R,
// which only clear() touches. The console writer drives it; every change is
// drawn on a platform::Terminal when there is one. Tests read it through
// dump() or a MemoryTerminal.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace voltally {

namespace platform {
class Terminal;
}

class TextDisplay {
 public:
  // `terminal` may be null: the model then runs without being shown.
  TextDisplay(int rows, int columns, platform::Terminal* terminal);

  int rows() const { return rows_; }
  int columns() const { return columns_; }
  int cursorRow() const { return row_; }
  // Counted from 1; columns() + 1 in the pending-wrap state.
  int cursorColumn() const { return column_; }

  // Blanks every cell, row R included, and puts the cursor at row 1, column 1.
  void clear();

  // One byte as the display handles it: control bytes 07h, 09h, 0Ah, 0Bh,
  // 0Ch, 0Dh and 1Ch to 1Fh act; every other byte is stored as its glyph.
  void writeByte(std::uint8_t byte);

  // To column 1 of the next row; on row R-1 the window scrolls up instead.
  void lineAdvance();

  // Sends what was drawn, and the visible cursor, to the terminal.
  void flush();

  // The cells as bytes, one line per row with a '\n' after it.
  std::string dump() const;

 private:
  std::uint8_t& cell(int row, int column);
  void store(std::uint8_t byte);
  void tab();
  void scrollWindow();
  void drawCell(int row, int column);
  void drawRows(int first, int last);

  int rows_;
  int columns_;
  std::vector<std::uint8_t> cells_;
  int row_ = 1;
  int column_ = 1;
  platform::Terminal* terminal_;
};

}  // namespace voltally
