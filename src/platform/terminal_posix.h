// PosixTerminal draws on a terminal device with ANSI cursor addressing. It
// keeps what each cell shows, so that it sends only the cells that change,
// scrolls with the terminal's own line feed (the lines that leave the screen
// reach its scrollback), and draws everything again after a stop or a resize.
// What it changes in the terminal is taken through the terminal guard.
// hostDisplayTerminal (host.h) picks the device.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/terminal.h"

namespace voltally::platform {

class PosixTerminal : public Terminal {
 public:
  // Draws on `fd`, which it takes over and closes.
  explicit PosixTerminal(int fd);
  ~PosixTerminal() override;
  PosixTerminal(const PosixTerminal&) = delete;
  PosixTerminal& operator=(const PosixTerminal&) = delete;

  int rows() const override { return rows_; }
  int columns() const override { return columns_; }
  void start() override;
  void clear() override;
  void putGlyph(int row, int column, std::string_view glyph) override;
  void scrollUp() override;
  void placeCursor(int row, int column) override;
  void ringBell() override;
  void flush() override;
  void restore() override;
  std::string_view failure() const override {
    return std::string_view(failure_.data(), failure_length_);
  }

 private:
  struct Glyph {
    std::array<char, 4> bytes{' '};
    std::uint8_t length = 1;
    std::string_view text() const { return std::string_view(bytes.data(), length); }
  };

  Glyph& shown(int row, int column) {
    return shown_[static_cast<std::size_t>(row - 1) * columns_ + (column - 1)];
  }
  bool visible(int row, int column) const {
    return row >= 1 && row <= visible_rows_ && column >= 1 && column <= visible_columns_;
  }
  void send(std::string_view bytes);
  void sendNumber(int value);
  void moveTo(int row, int column);
  void writeOut(const char* bytes, std::size_t length);
  void repaint();
  static void repaintFor(void* terminal);

  int fd_;
  int rows_ = 25;
  int columns_ = 80;
  // The part of the cells the terminal shows now: all of them, unless it was
  // made smaller since the start; and its own rows now, whose last one is
  // where a line feed scrolls it.
  int visible_rows_ = 25;
  int visible_columns_ = 80;
  int terminal_rows_ = 25;
  bool started_ = false;
  std::vector<Glyph> shown_;
  // Where the terminal's own cursor is, 0 when not known.
  int cursor_row_ = 0;
  int cursor_column_ = 0;
  // Bytes not yet written, in a buffer of fixed size, so that drawing needs
  // no memory of its own.
  std::array<char, 8192> pending_;
  std::size_t pending_length_ = 0;
  std::array<char, 128> failure_;
  std::size_t failure_length_ = 0;
};

}  // namespace voltally::platform
