#include "platform/terminal_win32.h"

#include <windows.h>

#include <algorithm>
#include <atomic>

#include "platform/wide_text_win32.h"

namespace voltally::platform {
namespace {

constexpr WORD kLightGreyOnBlack = 0x07;

// The console whose cursor an interrupt gives back, published while a run
// draws on it.
std::atomic<HANDLE> g_drawn_console{nullptr};
CONSOLE_CURSOR_INFO g_saved_cursor{};

}  // namespace

Win32Terminal::Win32Terminal(void* console, bool owns) : console_(console), owns_(owns) {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (::GetConsoleScreenBufferInfo(console_, &info)) {
    rows_ = info.srWindow.Bottom - info.srWindow.Top + 1;
    columns_ = info.srWindow.Right - info.srWindow.Left + 1;
    window_left_ = info.srWindow.Left;
    window_top_ = info.srWindow.Top;
  }
  cells_.assign(static_cast<std::size_t>(rows_) * columns_, L' ');
}

Win32Terminal::~Win32Terminal() {
  restore();
  if (owns_) ::CloseHandle(console_);
}

void Win32Terminal::start() {
  if (started_) return;
  started_ = true;
  CONSOLE_CURSOR_INFO cursor{};
  if (!::GetConsoleCursorInfo(console_, &cursor)) return;
  g_saved_cursor = cursor;
  g_drawn_console.store(console_);
  cursor.bVisible = TRUE;
  ::SetConsoleCursorInfo(console_, &cursor);
}

void Win32Terminal::putGlyph(int row, int column, std::string_view glyph) {
  if (row < 1 || row > rows_ || column < 1 || column > columns_) return;
  const std::wstring wide = wideFromUtf8(glyph);
  cells_[static_cast<std::size_t>(row - 1) * columns_ + (column - 1)] =
      wide.empty() ? L' ' : wide[0];
  first_row_ = std::min(first_row_, row);
  last_row_ = std::max(last_row_, row);
  first_column_ = std::min(first_column_, column);
  last_column_ = std::max(last_column_, column);
}

void Win32Terminal::placeCursor(int row, int column) {
  cursor_row_ = std::clamp(row, 1, rows_);
  cursor_column_ = std::clamp(column, 1, columns_);
}

void Win32Terminal::ringBell() { bell_ = true; }

// One write of the rectangle that holds every change.
void Win32Terminal::writeChangedCells() {
  if (first_row_ > last_row_) return;
  const int height = last_row_ - first_row_ + 1;
  const int width = last_column_ - first_column_ + 1;
  std::vector<CHAR_INFO> block(static_cast<std::size_t>(height) * width);
  for (int row = 0; row < height; ++row) {
    for (int column = 0; column < width; ++column) {
      CHAR_INFO& cell = block[static_cast<std::size_t>(row) * width + column];
      cell.Char.UnicodeChar = cells_[static_cast<std::size_t>(first_row_ - 1 + row) * columns_ +
                                     first_column_ - 1 + column];
      cell.Attributes = kLightGreyOnBlack;
    }
  }
  SMALL_RECT area{static_cast<SHORT>(window_left_ + first_column_ - 1),
                  static_cast<SHORT>(window_top_ + first_row_ - 1),
                  static_cast<SHORT>(window_left_ + last_column_ - 1),
                  static_cast<SHORT>(window_top_ + last_row_ - 1)};
  ::WriteConsoleOutputW(console_, block.data(),
                        COORD{static_cast<SHORT>(width), static_cast<SHORT>(height)}, COORD{0, 0},
                        &area);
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
  if (g_drawn_console.exchange(nullptr) != nullptr) {
    ::SetConsoleCursorInfo(console_, &g_saved_cursor);
  }
}

void Win32Terminal::restoreOnInterrupt() noexcept {
  const HANDLE console = g_drawn_console.exchange(nullptr);
  if (console != nullptr) ::SetConsoleCursorInfo(console, &g_saved_cursor);
}

}  // namespace voltally::platform
