#include "platform/terminal_win32.h"

#include <windows.h>

#include <algorithm>

#include "platform/terminal_guard.h"

namespace voltally::platform {
namespace {

constexpr WORD kLightGreyOnBlack = 0x07;

// The glyph's one UTF-16 unit: every code page 437 glyph lies in the basic
// plane. Decoded here rather than through a wide string, so that drawing
// makes no allocation.
wchar_t wideGlyph(std::string_view glyph) {
  // Through unsigned char, since a plain char may be signed and bytes from 0x80 up would then
  // compare as negative.
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(glyph[i]); };
  if (glyph.empty()) return L' ';
  if (byte(0) < 0x80) return static_cast<wchar_t>(byte(0));
  if (glyph.size() >= 2 && (byte(0) & 0xE0) == 0xC0) {
    // For example C3 A9 gives 3 << 6 | 0x29, which is 0xE9.
    return static_cast<wchar_t>((byte(0) & 0x1F) << 6 | (byte(1) & 0x3F));
  }
  if (glyph.size() >= 3 && (byte(0) & 0xF0) == 0xE0) {
    // For example E2 96 91 gives 0x2000 | 0x580 | 0x11, which is 0x2591, a shade block.
    return static_cast<wchar_t>((byte(0) & 0x0F) << 12 | (byte(1) & 0x3F) << 6 | (byte(2) & 0x3F));
  }
  return L' ';
}

}  // namespace

Win32Terminal::Win32Terminal(void* console, bool owns) : console_(console), owns_(owns) {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (::GetConsoleScreenBufferInfo(console_, &info)) {
    // The window's edges are inclusive, so Top 100 and Bottom 124 make 25 rows. The window may lie
    // anywhere in a larger buffer, hence the offsets kept below.
    rows_ = info.srWindow.Bottom - info.srWindow.Top + 1;
    columns_ = info.srWindow.Right - info.srWindow.Left + 1;
    window_left_ = info.srWindow.Left;
    window_top_ = info.srWindow.Top;
  }
  cells_.assign(static_cast<std::size_t>(rows_) * columns_, L' ');
  // Room for the largest rectangle now, so that the resize in writeChangedCells does not allocate
  // while drawing.
  block_.reserve(cells_.size());
}

Win32Terminal::~Win32Terminal() {
  // Before the handle is closed, because restore still draws on it and withdraws it from the
  // interrupt path.
  restore();
  if (owns_) ::CloseHandle(console_);
}

void Win32Terminal::start(int, int) {
  if (started_) return;
  started_ = true;
  terminal_guard::takeDisplay(reinterpret_cast<FileHandle>(console_));
}

void Win32Terminal::clear() {
  std::fill(cells_.begin(), cells_.end(), L' ');
  // The whole window is marked even if the copy was blank already, since the console may still
  // show text from before the run.
  markChanged(1, rows_, 1, columns_);
}

void Win32Terminal::putGlyph(int row, int column, std::string_view glyph) {
  if (row < 1 || row > rows_ || column < 1 || column > columns_) return;
  wchar_t& cell = cells_[static_cast<std::size_t>(row - 1) * columns_ + (column - 1)];
  const wchar_t wide = wideGlyph(glyph);
  if (cell == wide) return;
  cell = wide;
  markChanged(row, row, column, column);
}

// The row that leaves the window stays in the console's buffer, above it,
// as a terminal keeps it in its scrollback: the window moves down a row
// where the buffer has one below it, and otherwise the buffer's rows down to
// the window's bottom move up, its first row lost.
void Win32Terminal::scrollUp() {
  writeChangedCells();
  std::move(cells_.begin() + columns_, cells_.end(), cells_.begin());
  std::fill(cells_.end() - columns_, cells_.end(), L' ');
  CONSOLE_SCREEN_BUFFER_INFO info{};
  const bool known = ::GetConsoleScreenBufferInfo(console_, &info) != 0;
  const int bottom = window_top_ + rows_ - 1;
  if (known && bottom + 1 < info.dwSize.Y) {
    const SMALL_RECT moved{static_cast<SHORT>(window_left_), static_cast<SHORT>(window_top_ + 1),
                           static_cast<SHORT>(window_left_ + columns_ - 1),
                           static_cast<SHORT>(bottom + 1)};
    if (::SetConsoleWindowInfo(console_, TRUE, &moved)) {
      ++window_top_;
      markChanged(rows_, rows_, 1, columns_);  // the row that came in, blank
      return;
    }
  }
  const SHORT right = static_cast<SHORT>(known ? info.dwSize.X - 1 : window_left_ + columns_ - 1);
  const SMALL_RECT kept{0, 0, right, static_cast<SHORT>(bottom)};
  const SMALL_RECT below_first{0, 1, right, static_cast<SHORT>(bottom)};
  CHAR_INFO blank{};
  blank.Char.UnicodeChar = L' ';
  blank.Attributes = kLightGreyOnBlack;
  if (!::ScrollConsoleScreenBufferW(console_, &below_first, &kept, COORD{0, 0}, &blank)) {
    markChanged(1, rows_, 1, columns_);  // written whole at the next flush
  }
}

void Win32Terminal::markChanged(int first_row, int last_row, int first_column, int last_column) {
  first_row_ = std::min(first_row_, first_row);
  last_row_ = std::max(last_row_, last_row);
  first_column_ = std::min(first_column_, first_column);
  last_column_ = std::max(last_column_, last_column);
}

void Win32Terminal::noteFailure() {
  // The first failure is the one kept; later ones do not replace it.
  if (!failure_.empty()) return;
  const DWORD length = ::FormatMessageA(
      FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, ::GetLastError(),
      MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), failure_text_, sizeof failure_text_, nullptr);
  std::string_view text(failure_text_, length);
  // System messages usually end in a full stop and a line break, which are cut off here. If no
  // text is left, or the lookup gave none, the fixed sentence stands in.
  while (!text.empty() &&
         (text.back() == '\n' || text.back() == '\r' || text.back() == ' ' || text.back() == '.')) {
    text.remove_suffix(1);
  }
  failure_ = text.empty() ? std::string_view("the console could not be written") : text;
}

void Win32Terminal::placeCursor(int row, int column) {
  // Only recorded, within the window; the console's cursor moves at the next flush.
  cursor_row_ = std::clamp(row, 1, rows_);
  cursor_column_ = std::clamp(column, 1, columns_);
}

// Several calls before a flush sound a single bell.
void Win32Terminal::ringBell() { bell_ = true; }

// One write of the rectangle that holds every change.
void Win32Terminal::writeChangedCells() {
  // A last row below the first means that nothing is waiting.
  if (first_row_ > last_row_) return;
  const int height = last_row_ - first_row_ + 1;
  const int width = last_column_ - first_column_ + 1;
  // At most the whole window, whose cells were made at the start.
  std::vector<CHAR_INFO>& block = block_;
  block.resize(static_cast<std::size_t>(height) * width);
  for (int row = 0; row < height; ++row) {
    for (int column = 0; column < width; ++column) {
      CHAR_INFO& cell = block[static_cast<std::size_t>(row) * width + column];
      // Cell positions count from 1 and the copy's index from 0, hence the two subtractions: in an
      // 80-column window, row 2, column 3 is index 82.
      cell.Char.UnicodeChar = cells_[static_cast<std::size_t>(first_row_ - 1 + row) * columns_ +
                                     first_column_ - 1 + column];
      cell.Attributes = kLightGreyOnBlack;
    }
  }
  // From window positions to buffer coordinates: with window_top_ at 100, row 3 lies in buffer row
  // 102.
  SMALL_RECT area{static_cast<SHORT>(window_left_ + first_column_ - 1),
                  static_cast<SHORT>(window_top_ + first_row_ - 1),
                  static_cast<SHORT>(window_left_ + last_column_ - 1),
                  static_cast<SHORT>(window_top_ + last_row_ - 1)};
  if (!::WriteConsoleOutputW(console_, block.data(),
                             COORD{static_cast<SHORT>(width), static_cast<SHORT>(height)},
                             COORD{0, 0}, &area)) {
    noteFailure();
  }
  // Back to the empty state that the test at the top recognizes.
  first_row_ = 1;
  last_row_ = 0;
  first_column_ = 1;
  last_column_ = 0;
}

void Win32Terminal::flush() {
  writeChangedCells();
  if (bell_) {
    bell_ = false;
    // The console's own bell where it acts on control characters; where it
    // would show BEL as a glyph, the speaker's.
    DWORD mode = 0;
    DWORD written = 0;
    if (::GetConsoleMode(console_, &mode) && (mode & ENABLE_PROCESSED_OUTPUT) != 0) {
      ::WriteConsoleW(console_, L"\a", 1, &written, nullptr);
    } else {
      ::Beep(750, 300);
    }
  }
  ::SetConsoleCursorPosition(console_, COORD{static_cast<SHORT>(window_left_ + cursor_column_ - 1),
                                             static_cast<SHORT>(window_top_ + cursor_row_ - 1)});
}

void Win32Terminal::restore() {
  if (!started_) return;
  started_ = false;
  flush();
  terminal_guard::giveBackDisplay();
}

}  // namespace voltally::platform
