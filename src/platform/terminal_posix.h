// PosixTerminal draws on a terminal device with ANSI cursor addressing. It
// keeps what each cell shows, so that it sends only the cells that change,
// scrolls with the terminal's own line feed (the lines that leave the screen
// reach its scrollback), and draws everything again after a stop or a resize.
// A terminal made smaller shows the rows around the display's cursor, one
// made taller the display in its top rows. It sends nothing while another
// job has the terminal's foreground. What it changes in the terminal is taken
// through the terminal guard. hostDisplayTerminal (host.h) picks the device.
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
  // Draws on `fd`, which it takes over and closes. `shows_the_report`: the
  // display is the report itself (standard output is this terminal), so a run
  // out of the terminal's foreground stops until it is brought back, as a
  // job that writes to its terminal under `stty tostop` does; otherwise the
  // display stands beside a redirected report and is simply not drawn then.
  PosixTerminal(int fd, bool shows_the_report);
  ~PosixTerminal() override;
  PosixTerminal(const PosixTerminal&) = delete;
  PosixTerminal& operator=(const PosixTerminal&) = delete;

  int rows() const override { return rows_; }
  int columns() const override { return columns_; }
  void start(int rows, int columns) override;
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
    return shown_[static_cast<std::size_t>(row - 1) * kept_columns_ + (column - 1)];
  }
  bool inView(int row, int column) const {
    return row >= top_ && row < top_ + view_rows_ && column >= 1 && column <= view_columns_;
  }
  // The terminal's row that shows a row of the cells in view.
  int terminalRow(int row) const { return row - top_ + 1; }
  void send(std::string_view bytes);
  void sendNumber(int value);
  void moveTo(int row, int column);
  void drawCell(int row, int column);
  void drawRow(int row);
  void drawView();
  void scrollView();
  void followCursor();
  bool mayWrite();
  void noteFailure(const char* reason);
  void writeOut(const char* bytes, std::size_t length);
  void repaint();
  static void repaintFor(void* terminal);

  int fd_;
  bool shows_the_report_;
  // The terminal's size when it was made.
  int rows_ = 25;
  int columns_ = 80;
  bool started_ = false;
  // The cells kept: the display's, as far as the terminal had room for them
  // at the start.
  int kept_rows_ = 0;
  int kept_columns_ = 0;
  std::vector<Glyph> shown_;
  // The terminal's size now; the part of the cells it shows, from row top_;
  // and whether a scrolling region of the view's rows is set, on a terminal
  // taller than the view, so that a line feed scrolls the view alone.
  int terminal_rows_ = 25;
  int terminal_columns_ = 80;
  int view_rows_ = 0;
  int view_columns_ = 0;
  int top_ = 1;
  bool region_ = false;
  // Where the display's cursor is among the cells.
  int display_row_ = 1;
  int display_column_ = 1;
  // Where the terminal's own cursor is, in the terminal's rows; 0 when not
  // known.
  int cursor_row_ = 0;
  int cursor_column_ = 0;
  // Bytes were left unsent while another job had the terminal: once the
  // process has it again, the display is drawn whole.
  bool missed_ = false;
  // Bytes not yet written, in a buffer of fixed size, so that drawing needs
  // no memory of its own.
  std::array<char, 8192> pending_;
  std::size_t pending_length_ = 0;
  std::array<char, 128> failure_;
  std::size_t failure_length_ = 0;
};

}  // namespace voltally::platform
