#include "platform/terminal_posix.h"

#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/terminal_guard.h"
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
// The whole screen scrolls again, the cursor kept where it is (the reset
// alone would home it): ESC 7, ESC [ r, ESC 8.
constexpr std::string_view kRegionReset = "\0337\033[r\0338";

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

PosixTerminal::PosixTerminal(int fd, bool shows_the_report)
    : fd_(fd), shows_the_report_(shows_the_report) {
  terminalSize(fd_, rows_, columns_);
  terminal_rows_ = rows_;
  terminal_columns_ = columns_;
}

PosixTerminal::~PosixTerminal() {
  restore();
  ::close(fd_);
}

void PosixTerminal::start(int rows, int columns) {
  if (started_) return;
  kept_rows_ = std::clamp(rows, 1, rows_);
  kept_columns_ = std::clamp(columns, 1, columns_);
  shown_.assign(static_cast<std::size_t>(kept_rows_) * kept_columns_, Glyph{});
  view_rows_ = std::min(terminal_rows_, kept_rows_);
  view_columns_ = std::min(terminal_columns_, kept_columns_);
  started_ = true;
  terminal_guard::setDisplayBytes(kStartSequence, kRestoreAfterCancel);
  terminal_guard::takeDisplay(fd_);
  terminal_guard::setRepainter(&PosixTerminal::repaintFor, this);
  send(kStartSequence);
  flush();
}

void PosixTerminal::clear() {
  std::fill(shown_.begin(), shown_.end(), Glyph{});
  send(kHomeAndClear);
  top_ = 1;
  display_row_ = 1;
  display_column_ = 1;
  cursor_row_ = 1;
  cursor_column_ = 1;
}

void PosixTerminal::putGlyph(int row, int column, std::string_view glyph) {
  if (row < 1 || row > kept_rows_ || column < 1 || column > kept_columns_) return;
  Glyph& cell = shown(row, column);
  if (cell.text() == glyph) return;
  cell.length = static_cast<std::uint8_t>(std::min(glyph.size(), cell.bytes.size()));
  std::copy_n(glyph.data(), cell.length, cell.bytes.data());
  if (inView(row, column)) drawCell(row, column);
}

void PosixTerminal::scrollUp() {
  if (shown_.empty()) return;
  std::move(shown_.begin() + kept_columns_, shown_.end(), shown_.begin());
  std::fill(shown_.end() - kept_columns_, shown_.end(), Glyph{});
  scrollView();
}

// The cursor goes where the display has it; a row out of view brings the
// view there first.
void PosixTerminal::placeCursor(int row, int column) {
  if (shown_.empty()) return;
  display_row_ = std::clamp(row, 1, kept_rows_);
  display_column_ = std::clamp(column, 1, kept_columns_);
  followCursor();
  moveTo(terminalRow(display_row_), std::min(display_column_, view_columns_));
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
  if (region_) send(kRegionReset);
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

// The fewest bytes that put the terminal's cursor at a row of the terminal's
// and a column: none, a carriage return and line feed to the next row, the
// cells between (which lie in view) sent again, a move to the right, or a
// whole address.
void PosixTerminal::moveTo(int row, int column) {
  if (row == cursor_row_ && column == cursor_column_) return;
  if (column == 1 && cursor_row_ != 0 && row == cursor_row_ + 1 && cursor_row_ < view_rows_) {
    send("\r\n");
  } else if (row == cursor_row_ && cursor_column_ != 0 && column > cursor_column_) {
    const int gap = column - cursor_column_;
    const int cells_row = row + top_ - 1;
    std::size_t again = 0;
    for (int c = cursor_column_; c < column; ++c) again += shown(cells_row, c).length;
    if (static_cast<int>(again) <= 3 + digitCount(gap)) {
      for (int c = cursor_column_; c < column; ++c) send(shown(cells_row, c).text());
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

// A cell in view, drawn where the terminal's cursor is taken to it.
void PosixTerminal::drawCell(int row, int column) {
  moveTo(terminalRow(row), column);
  send(shown(row, column).text());
  // With autowrap off most terminals keep the cursor on the last column, but
  // not all: there the next cell gets an address of its own.
  cursor_column_ = column < terminal_columns_ ? cursor_column_ + 1 : 0;
}

// A row in view, on a terminal row that is blank.
void PosixTerminal::drawRow(int row) {
  for (int column = 1; column <= view_columns_; ++column) {
    if (shown(row, column).text() != " ") drawCell(row, column);
  }
}

void PosixTerminal::drawView() {
  send(kHomeAndClear);
  cursor_row_ = 1;
  cursor_column_ = 1;
  for (int row = top_; row < top_ + view_rows_; ++row) drawRow(row);
}

// A line feed on the view's bottom row scrolls it, the whole screen or the
// region of its rows; from column 1 the cursor stays there, with or without
// a carriage return added. The row that comes into view is drawn, unless it
// is the blank one that came in among the cells.
void PosixTerminal::scrollView() {
  moveTo(view_rows_, 1);
  send("\n");
  if (top_ + view_rows_ - 1 < kept_rows_) drawRow(top_ + view_rows_ - 1);
}

// On a terminal shorter than the cells, the view moves to the display's
// cursor: a few rows down by line feeds, as they were written, so that they
// reach the scrollback; further, or up, by drawing it again.
void PosixTerminal::followCursor() {
  const int bottom = top_ + view_rows_ - 1;
  if (display_row_ >= top_ && display_row_ <= bottom) return;
  if (display_row_ > bottom && display_row_ - bottom < view_rows_) {
    while (display_row_ > top_ + view_rows_ - 1) {
      moveTo(view_rows_, 1);
      send("\n");
      ++top_;
      drawRow(top_ + view_rows_ - 1);
    }
    return;
  }
  top_ = display_row_ < top_ ? display_row_ : display_row_ - view_rows_ + 1;
  drawView();
}

// The terminal takes bytes only from the job in its foreground. The display
// that is the report waits for it, stopped as the system stops a job that
// writes to its terminal; the display beside a redirected report is not
// drawn meanwhile.
bool PosixTerminal::mayWrite() {
  if (terminal_guard::ownsTerminal(fd_)) return true;
  if (!shows_the_report_) return false;
  ::kill(0, SIGTTOU);
  if (terminal_guard::ownsTerminal(fd_)) return true;
  // Not stopped (an orphaned process group, or SIGTTOU ignored): the system
  // would refuse these bytes in the same words.
  noteFailure(std::strerror(EIO));
  return false;
}

void PosixTerminal::noteFailure(const char* reason) {
  failure_length_ = std::min(std::strlen(reason), failure_.size());
  std::copy_n(reason, failure_length_, failure_.data());
}

// Everything goes out, waiting while the terminal's output is paused or its
// description was made non-blocking by another program; a terminal that
// fails is noted, and nothing more is sent to it.
void PosixTerminal::writeOut(const char* bytes, std::size_t length) {
  if (length == 0 || failure_length_ != 0) return;
  if (!mayWrite()) {
    missed_ = true;
    return;
  }
  if (missed_) terminal_guard::requestRepaint();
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
      noteFailure(written == 0 ? "short write" : std::strerror(errno));
    }
  }
}

// After a stop or a resize: the cells drawn again whole, within whatever size
// the terminal has now: on a taller one in its top rows, with a scrolling
// region of theirs; on a shorter one the rows up to the display's cursor.
void PosixTerminal::repaint() {
  int rows = terminal_rows_;
  int columns = terminal_columns_;
  if (terminalSize(fd_, rows, columns)) {
    terminal_rows_ = rows;
    terminal_columns_ = columns;
  }
  view_rows_ = std::min(terminal_rows_, kept_rows_);
  view_columns_ = std::min(terminal_columns_, kept_columns_);
  if (missed_) send(kStartSequence);
  missed_ = false;
  const bool region = terminal_rows_ > view_rows_;
  if (region) {
    send("\x1b[1;");
    sendNumber(view_rows_);
    send("r");
  } else if (region_) {
    send("\x1b[r");
  }
  if (region != region_) terminal_guard::setDisplayReset(region ? kRegionReset : "");
  region_ = region;
  top_ = std::clamp(display_row_ - view_rows_ + 1, 1, kept_rows_ - view_rows_ + 1);
  drawView();
  moveTo(terminalRow(display_row_), std::min(display_column_, view_columns_));
  writeOut(pending_.data(), pending_length_);
  pending_length_ = 0;
}

void PosixTerminal::repaintFor(void* terminal) { static_cast<PosixTerminal*>(terminal)->repaint(); }

}  // namespace voltally::platform
