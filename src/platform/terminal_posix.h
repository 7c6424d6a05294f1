// PosixTerminal draws on a terminal device with ANSI cursor addressing;
// hostDisplayTerminal (host.h) picks the device.
#pragma once

#include <string>

#include "platform/terminal.h"

namespace voltally::platform {

class PosixTerminal : public Terminal {
 public:
  // Takes ownership of `fd` when `owns_fd`.
  PosixTerminal(int fd, bool owns_fd);
  ~PosixTerminal() override;

  int rows() const override { return rows_; }
  int columns() const override { return columns_; }
  void start() override;
  void putGlyph(int row, int column, std::string_view glyph) override;
  void placeCursor(int row, int column) override;
  void ringBell() override;
  void flush() override;
  void restore() override;

 private:
  void moveTo(int row, int column);

  int fd_;
  bool owns_fd_;
  int rows_ = 25;
  int columns_ = 80;
  bool started_ = false;
  std::string pending_;
  // Where the terminal's own cursor is, so runs of cells need no addressing.
  int cursor_row_ = 0;
  int cursor_column_ = 0;
};

}  // namespace voltally::platform
