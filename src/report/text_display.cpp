#include "report/text_display.h"

#include <algorithm>

#include "platform/terminal.h"
#include "report/code_page_437.h"

namespace voltally {
namespace {
constexpr std::uint8_t kBlank = 0x20;
}

TextDisplay::TextDisplay(int rows, int columns, platform::Terminal* terminal)
    : rows_(std::max(rows, 2)),
      columns_(std::max(columns, 1)),
      cells_(static_cast<std::size_t>(rows_) * columns_, kBlank),
      terminal_(terminal) {
  if (terminal_ != nullptr) terminal_->start(rows_, columns_);
}

std::uint8_t& TextDisplay::cell(int row, int column) {
  return cells_[static_cast<std::size_t>(row - 1) * columns_ + (column - 1)];
}

void TextDisplay::clear() {
  std::fill(cells_.begin(), cells_.end(), kBlank);
  row_ = 1;
  column_ = 1;
  if (terminal_ != nullptr) terminal_->clear();
}

void TextDisplay::writeByte(std::uint8_t byte) {
  switch (byte) {
    case 0x07:
      if (terminal_ != nullptr) terminal_->ringBell();
      break;
    case 0x09:
      tab();
      break;
    case 0x0A:
    case 0x0D:
      lineAdvance();
      break;
    case 0x0B:
      row_ = 1;
      column_ = 1;
      break;
    case 0x0C:
      clear();
      break;
    case 0x1C:  // right
      if (column_ < columns_) {
        ++column_;
      } else if (row_ < rows_ - 1) {
        ++row_;
        column_ = 1;
      }
      break;
    case 0x1D:  // left
      if (column_ > columns_) {
        column_ = columns_;
      } else if (column_ > 1) {
        --column_;
      } else if (row_ > 1) {
        --row_;
        column_ = columns_;
      }
      break;
    case 0x1E:  // up
      if (row_ > 1) --row_;
      break;
    case 0x1F:  // down
      if (row_ < rows_ - 1) ++row_;
      break;
    default:
      store(byte);
      break;
  }
}

void TextDisplay::store(std::uint8_t byte) {
  if (column_ > columns_) lineAdvance();
  cell(row_, column_) = byte;
  drawCell(row_, column_);
  ++column_;
}

// At least one blank, then blanks up to the next stop of every eight columns
// (the end of a row is one, also on a display whose width is no multiple of 8).
void TextDisplay::tab() {
  do {
    store(kBlank);
  } while ((column_ - 1) % 8 != 0 && column_ <= columns_);
}

void TextDisplay::lineAdvance() {
  column_ = 1;
  if (row_ < rows_ - 1) {
    ++row_;
  } else {
    scrollWindow();
  }
}

void TextDisplay::scrollWindow() {
  const int window_rows = rows_ - 1;
  auto window_end = cells_.begin() + static_cast<std::ptrdiff_t>(window_rows) * columns_;
  std::copy(cells_.begin() + columns_, window_end, cells_.begin());
  std::fill(window_end - columns_, window_end, kBlank);
  if (terminal_ == nullptr) return;
  // Row R is always blank, so where the terminal has the display's rows its
  // own scrolling moves the window and brings the blank row up: nothing to
  // draw, and the row that leaves reaches the terminal's scrollback.
  if (terminal_->rows() == rows_) {
    terminal_->scrollUp();
  } else {
    drawRows(1, window_rows);
  }
}

void TextDisplay::drawCell(int row, int column) {
  if (terminal_ != nullptr) terminal_->putGlyph(row, column, glyphUtf8(cell(row, column)));
}

void TextDisplay::drawRows(int first, int last) {
  if (terminal_ == nullptr) return;
  for (int row = first; row <= last; ++row) {
    for (int column = 1; column <= columns_; ++column) drawCell(row, column);
  }
}

void TextDisplay::flush() {
  if (terminal_ == nullptr) return;
  terminal_->placeCursor(row_, std::min(column_, columns_));
  terminal_->flush();
}

std::string TextDisplay::dump() const {
  std::string out;
  out.reserve(cells_.size() + rows_);
  for (int row = 0; row < rows_; ++row) {
    auto first = cells_.begin() + static_cast<std::ptrdiff_t>(row) * columns_;
    out.append(first, first + columns_);
    out += '\n';
  }
  return out;
}

}  // namespace voltally
