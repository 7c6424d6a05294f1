// MemoryTerminal is the in-memory stand-in for a terminal that the tests
// share: it keeps the glyph shown in every cell, the cursor and the bells, and
// dumps its screen as text.
#pragma once

#include <algorithm>
#include <new>
#include <string>
#include <vector>

#include "platform/terminal.h"

namespace voltally::platform {

class MemoryTerminal : public Terminal {
 public:
  MemoryTerminal(int rows, int columns)
      : rows_(rows), columns_(columns), cells_(static_cast<std::size_t>(rows) * columns, " ") {}

  int rows() const override { return rows_; }
  int columns() const override { return columns_; }
  void start(int, int) override {
    if (refuse_start_) throw std::bad_alloc();
    started_ = true;
  }
  void clear() override { std::fill(cells_.begin(), cells_.end(), " "); }
  void putGlyph(int row, int column, std::string_view glyph) override {
    if (row < 1 || row > rows_ || column < 1 || column > columns_) return;
    cells_[(row - 1) * columns_ + (column - 1)] = std::string(glyph);
  }
  void scrollUp() override {
    std::move(cells_.begin() + columns_, cells_.end(), cells_.begin());
    std::fill(cells_.end() - columns_, cells_.end(), " ");
  }
  void placeCursor(int row, int column) override {
    cursor_row_ = row;
    cursor_column_ = column;
  }
  void ringBell() override { ++bells_; }
  void flush() override {}
  void restore() override { started_ = false; }
  std::string_view failure() const override { return failure_; }

  // One line per row, trailing blanks removed.
  std::string screen() const {
    std::string out;
    for (int row = 0; row < rows_; ++row) {
      std::string line;
      for (int column = 0; column < columns_; ++column) line += cells_[row * columns_ + column];
      while (!line.empty() && line.back() == ' ') line.pop_back();
      out += line;
      out += '\n';
    }
    return out;
  }

  // From now on the terminal cannot be drawn on, for this reason.
  void fail(std::string reason) { failure_ = std::move(reason); }
  // start() cannot get the memory for the cells.
  void refuseStart() { refuse_start_ = true; }

  bool started() const { return started_; }
  int cursorRow() const { return cursor_row_; }
  int cursorColumn() const { return cursor_column_; }
  int bells() const { return bells_; }

 private:
  int rows_;
  int columns_;
  std::vector<std::string> cells_;
  bool started_ = false;
  bool refuse_start_ = false;
  int cursor_row_ = 0;
  int cursor_column_ = 0;
  int bells_ = 0;
  std::string failure_;
};

}  // namespace voltally::platform
