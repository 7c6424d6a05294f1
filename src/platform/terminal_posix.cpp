#include "platform/terminal_posix.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/interrupts_posix.h"

namespace voltally::platform {
namespace {

// Autowrap off, cursor visible, attributes light grey on black.
constexpr std::string_view kStartSequence = "\x1b[?7l\x1b[?25h\x1b[0;37;40m";
// Autowrap on, attributes and cursor as a terminal has them by default.
constexpr std::string_view kRestoreSequence = "\x1b[0m\x1b[?7h\x1b[?25h";

void writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t written = write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;  // the display is best effort
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
}

void appendNumber(std::string& out, int value) {
  char digits[12];
  int count = 0;
  do {
    digits[count++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value > 0);
  while (count > 0) out += digits[--count];
}

}  // namespace

PosixTerminal::PosixTerminal(int fd, bool owns_fd) : fd_(fd), owns_fd_(owns_fd) {
  winsize size{};
  if (ioctl(fd_, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
    rows_ = size.ws_row;
    columns_ = size.ws_col;
  }
}

PosixTerminal::~PosixTerminal() {
  restore();
  if (owns_fd_) ::close(fd_);
}

void PosixTerminal::start() {
  if (started_) return;
  started_ = true;
  restoreTerminalOnInterrupt(fd_, kRestoreSequence);
  pending_ += kStartSequence;
  flush();
}

void PosixTerminal::moveTo(int row, int column) {
  if (row == cursor_row_ && column == cursor_column_) return;
  pending_ += "\x1b[";
  appendNumber(pending_, row);
  pending_ += ';';
  appendNumber(pending_, column);
  pending_ += 'H';
  cursor_row_ = row;
  cursor_column_ = column;
}

void PosixTerminal::putGlyph(int row, int column, std::string_view glyph) {
  if (row > rows_ || column > columns_) return;
  moveTo(row, column);
  pending_ += glyph;
  // With autowrap off the cursor stays on the last column.
  if (column < columns_) ++cursor_column_;
}

void PosixTerminal::placeCursor(int row, int column) {
  if (row > rows_) row = rows_;
  if (column > columns_) column = columns_;
  moveTo(row, column);
}

void PosixTerminal::ringBell() { pending_ += '\a'; }

void PosixTerminal::flush() {
  writeAll(fd_, pending_);
  pending_.clear();
}

void PosixTerminal::restore() {
  if (!started_) return;
  started_ = false;
  pending_ += kRestoreSequence;
  flush();
  restoreTerminalOnInterrupt(-1, {});
}

}  // namespace voltally::platform
