#include "platform/terminal_posix.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/terminal_guard_posix.h"

namespace voltally::platform {
namespace {

// Autowrap off, cursor visible, attributes light grey on black.
constexpr std::string_view kStartSequence = "\x1b[?7l\x1b[?25h\x1b[0;37;40m";
// Autowrap on, attributes and cursor as a terminal has them by default.
constexpr std::string_view kRestoreSequence = "\x1b[0m\x1b[?7h\x1b[?25h";
// The same after a cancel (CAN), for a signal that may break into a sequence
// being sent.
constexpr std::string_view kRestoreAfterCancel = "\x18\x1b[0m\x1b[?7h\x1b[?25h";
constexpr std::string_view kHomeAndClear = "\x1b[H\x1b[2J";

bool terminalSize(int fd, int& rows, int& columns) {
  winsize size{};
  if (::ioctl(fd, TIOCGWINSZ, &size) != 0 || size.ws_row == 0 || size.ws_col == 0) return false;
  rows = size.ws_row;
  columns = size.ws_col;
  return true;
}

int digitCount(int value) {
  int count = 1;
  while (value >= 10) {
    value /= 10;
    ++count;
  }
  return count;
}

}  // namespace

PosixTerminal::PosixTerminal(int fd) : fd_(fd) {
  terminalSize(fd_, rows_, columns_);
  visible_rows_ = rows_;
  visible_columns_ = columns_;
  terminal_rows_ = rows_;
  shown_.resize(static_cast<std::size_t>(rows_) * columns_);
}

PosixTerminal::~PosixTerminal() {
  restore();
  ::close(fd_);
}

void PosixTerminal::start() {
  if (started_) return;
  started_ = true;
  terminal_guard::takeDisplay(fd_, kStartSequence, kRestoreAfterCancel);
  terminal_guard::setRepainter(&PosixTerminal::repaintFor, this);
  send(kStartSequence);
  flush();
}

void PosixTerminal::clear() {
  std::fill(shown_.begin(), shown_.end(), Glyph{});
  send(kHomeAndClear);
  cursor_row_ = 1;
  cursor_column_ = 1;
}

void PosixTerminal::putGlyph(int row, int column, std::string_view glyph) {
  if (row < 1 || row > rows_ || column < 1 || column > columns_) return;
  Glyph& cell = shown(row, column);
  if (cell.text() == glyph) return;
  cell.length = static_cast<std::uint8_t>(std::min(glyph.size(), cell.bytes.size()));
  std::copy_n(glyph.data(), cell.length, cell.bytes.data());
  if (!visible(row, column)) return;
  moveTo(row, column);
  send(cell.text());
  // With autowrap off most terminals keep the cursor on the last column, but
  // not all: there the next cell gets an address of its own.
  cursor_column_ = column < visible_columns_ ? cursor_column_ + 1 : 0;
}

void PosixTerminal::scrollUp() {
  std::move(shown_.begin() + columns_, shown_.end(), shown_.begin());
  std::fill(shown_.end() - columns_, shown_.end(), Glyph{});
  if (terminal_rows_ != rows_ || visible_columns_ != columns_) {
    // A terminal of another size than at the start scrolls another screen.
    terminal_guard::requestRepaint();
    return;
  }
  // A line feed on the bottom row scrolls the whole screen; from column 1
  // the cursor stays there, with or without a carriage return added.
  moveTo(rows_, 1);
  send("\n");
}

void PosixTerminal::placeCursor(int row, int column) {
  moveTo(std::clamp(row, 1, visible_rows_), std::clamp(column, 1, visible_columns_));
}

void PosixTerminal::ringBell() { send("\a"); }

void PosixTerminal::flush() {
  writeOut(pending_.data(), pending_length_);
  pending_length_ = 0;
  terminal_guard::repaintIfRequested();
}

void PosixTerminal::restore() {
  if (!started_) return;
  started_ = false;
  terminal_guard::beginGivingBackDisplay();
  send(kRestoreSequence);
  writeOut(pending_.data(), pending_length_);
  pending_length_ = 0;
  terminal_guard::giveBackDisplay();
  terminal_guard::setRepainter(nullptr, nullptr);
}

void PosixTerminal::send(std::string_view bytes) {
  while (!bytes.empty()) {
    if (pending_length_ == pending_.size()) {
      writeOut(pending_.data(), pending_length_);
      pending_length_ = 0;
    }
    const std::size_t taken = std::min(bytes.size(), pending_.size() - pending_length_);
    std::copy_n(bytes.data(), taken, pending_.data() + pending_length_);
    pending_length_ += taken;
    bytes.remove_prefix(taken);
  }
}

void PosixTerminal::sendNumber(int value) {
  char digits[12];
  int count = 0;
  do {
    digits[count++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value > 0);
  while (count > 0) send(std::string_view(&digits[--count], 1));
}

// The fewest bytes that put the terminal's cursor there: none, a carriage
// return and line feed to the next row, the cells between sent again, a
// move to the right, or a whole address.
void PosixTerminal::moveTo(int row, int column) {
  if (row == cursor_row_ && column == cursor_column_) return;
  if (column == 1 && cursor_row_ != 0 && row == cursor_row_ + 1 && cursor_row_ < visible_rows_) {
    send("\r\n");
  } else if (row == cursor_row_ && cursor_column_ != 0 && column > cursor_column_) {
    const int gap = column - cursor_column_;
    std::size_t again = 0;
    for (int c = cursor_column_; c < column; ++c) again += shown(row, c).length;
    if (static_cast<int>(again) <= 3 + digitCount(gap)) {
      for (int c = cursor_column_; c < column; ++c) send(shown(row, c).text());
    } else {
      send("\x1b[");
      sendNumber(gap);
      send("C");
    }
  } else {
    send("\x1b[");
    sendNumber(row);
    send(";");
    sendNumber(column);
    send("H");
  }
  cursor_row_ = row;
  cursor_column_ = column;
}

// Everything goes out, waiting while the terminal's output is paused or its
// description was made non-blocking by another program; a terminal that
// fails is noted, and nothing more is sent to it.
void PosixTerminal::writeOut(const char* bytes, std::size_t length) {
  while (length > 0 && failure_length_ == 0) {
    const ssize_t written = ::write(fd_, bytes, length);
    if (written > 0) {
      bytes += written;
      length -= static_cast<std::size_t>(written);
    } else if (written < 0 && errno == EINTR) {
      continue;
    } else if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd entry{fd_, POLLOUT, 0};
      ::poll(&entry, 1, -1);
    } else {
      const char* reason = written == 0 ? "short write" : std::strerror(errno);
      failure_length_ = std::min(std::strlen(reason), failure_.size());
      std::copy_n(reason, failure_length_, failure_.data());
    }
  }
}

// After a stop or a resize: the screen as it was left, drawn again whole,
// within whatever size the terminal has now.
void PosixTerminal::repaint() {
  int rows = rows_;
  int columns = columns_;
  if (terminalSize(fd_, rows, columns)) {
    visible_rows_ = std::min(rows, rows_);
    visible_columns_ = std::min(columns, columns_);
    terminal_rows_ = rows;
  }
  const int cursor_row = cursor_row_;
  const int cursor_column = cursor_column_;
  send(kHomeAndClear);
  cursor_row_ = 1;
  cursor_column_ = 1;
  for (int row = 1; row <= visible_rows_; ++row) {
    for (int column = 1; column <= visible_columns_; ++column) {
      const Glyph& cell = shown(row, column);
      if (cell.text() == " ") continue;
      moveTo(row, column);
      send(cell.text());
      cursor_column_ = column < visible_columns_ ? cursor_column_ + 1 : 0;
    }
  }
  if (cursor_row != 0 && cursor_column != 0) placeCursor(cursor_row, cursor_column);
  writeOut(pending_.data(), pending_length_);
  pending_length_ = 0;
}

void PosixTerminal::repaintFor(void* terminal) { static_cast<PosixTerminal*>(terminal)->repaint(); }

}  // namespace voltally::platform
