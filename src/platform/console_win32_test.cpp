// The Win32 pieces that act on a console: the display, the keyboard channel's
// raw input and the wait for a key, and the terminal guard that gives the
// console back. They need the process to have a console
// (under Wine, a terminal: scripts/test_windows.sh runs them in one) and are
// skipped without it.
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <string>
#include <thread>

#include "platform/file_system_win32.h"
#include "platform/keyboard_win32.h"
#include "platform/standard_output_win32.h"
#include "platform/terminal_guard.h"
#include "platform/terminal_win32.h"

namespace voltally::platform {
namespace {

class Win32ConsoleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    input_ = ::CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    if (input_ == INVALID_HANDLE_VALUE) GTEST_SKIP() << "no console";
  }
  void TearDown() override {
    if (input_ != INVALID_HANDLE_VALUE) ::CloseHandle(input_);
  }

  DWORD inputMode() const {
    DWORD mode = 0;
    ::GetConsoleMode(input_, &mode);
    return mode;
  }

  // Key events as if typed: a press and a release for each.
  void type(std::wstring_view keys, WORD virtual_key = 0) const {
    for (wchar_t key : keys) {
      INPUT_RECORD records[2] = {};
      for (int i = 0; i < 2; ++i) {
        records[i].EventType = KEY_EVENT;
        records[i].Event.KeyEvent.bKeyDown = i == 0;
        records[i].Event.KeyEvent.wRepeatCount = 1;
        records[i].Event.KeyEvent.wVirtualKeyCode = virtual_key;
        records[i].Event.KeyEvent.uChar.UnicodeChar = key;
      }
      DWORD written = 0;
      ::WriteConsoleInputW(input_, records, 2, &written);
    }
  }

  HANDLE input_ = INVALID_HANDLE_VALUE;
};

constexpr DWORD kRawOff = ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT;

TEST_F(Win32ConsoleTest, DrawsTheDisplayInTheWindowAndPlacesTheCursor) {
  const HANDLE screen =
      ::CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  nullptr, CONSOLE_TEXTMODE_BUFFER, nullptr);
  ASSERT_NE(screen, INVALID_HANDLE_VALUE);
  // Where the buffer is taller than its window, the window scrolled down.
  CONSOLE_SCREEN_BUFFER_INFO info{};
  ASSERT_TRUE(::GetConsoleScreenBufferInfo(screen, &info));
  if (info.dwSize.Y > info.srWindow.Bottom + 2) {
    SMALL_RECT window = info.srWindow;
    window.Top += 2;
    window.Bottom += 2;
    ::SetConsoleWindowInfo(screen, TRUE, &window);
    ::GetConsoleScreenBufferInfo(screen, &info);
  }
  const SHORT top = info.srWindow.Top;
  const SHORT left = info.srWindow.Left;
  const int rows = info.srWindow.Bottom - top + 1;
  const int columns = info.srWindow.Right - left + 1;
  ASSERT_GE(rows, 4);
  ASSERT_GE(columns, 5);
  CONSOLE_CURSOR_INFO hidden{25, FALSE};
  ::SetConsoleCursorInfo(screen, &hidden);
  {
    Win32Terminal terminal(screen, true);
    EXPECT_EQ(terminal.rows(), rows);
    EXPECT_EQ(terminal.columns(), columns);
    terminal.start(terminal.rows(), terminal.columns());
    terminal.putGlyph(1, 1, "\xE2\x94\x80");  // ─, C4h
    terminal.putGlyph(1, 2, "\xE2\x98\xBA");  // ☺, 01h
    terminal.putGlyph(2, columns, "A");
    terminal.putGlyph(rows + 1, 1, "X");  // beyond the window: not shown
    terminal.placeCursor(3, 5);
    terminal.flush();

    wchar_t cells[3] = {};
    DWORD got = 0;
    ::ReadConsoleOutputCharacterW(screen, cells, 3, COORD{left, top}, &got);
    EXPECT_EQ(std::wstring(cells, got), L"\u2500\u263a ");
    ::ReadConsoleOutputCharacterW(
        screen, cells, 1,
        COORD{static_cast<SHORT>(left + columns - 1), static_cast<SHORT>(top + 1)}, &got);
    EXPECT_EQ(cells[0], L'A');
    if (info.dwSize.Y > top + rows) {
      ::ReadConsoleOutputCharacterW(screen, cells, 1, COORD{left, static_cast<SHORT>(top + rows)},
                                    &got);
      EXPECT_NE(cells[0], L'X');
    }
    WORD attribute = 0;
    ::ReadConsoleOutputAttribute(screen, &attribute, 1, COORD{left, top}, &got);
    EXPECT_EQ(attribute, 0x07);
    ::GetConsoleScreenBufferInfo(screen, &info);
    EXPECT_EQ(info.dwCursorPosition.X, left + 4);
    EXPECT_EQ(info.dwCursorPosition.Y, top + 2);
    CONSOLE_CURSOR_INFO cursor{};
    ::GetConsoleCursorInfo(screen, &cursor);
    EXPECT_TRUE(cursor.bVisible);

    terminal_guard::restoreAll();  // as the Ctrl-C handler does
    ::GetConsoleCursorInfo(screen, &cursor);
    EXPECT_FALSE(cursor.bVisible);
    terminal_guard::retakeAll();
    ::GetConsoleCursorInfo(screen, &cursor);
    EXPECT_TRUE(cursor.bVisible);
    terminal.start(terminal.rows(), terminal.columns());
    terminal.restore();
    ::GetConsoleCursorInfo(screen, &cursor);
    EXPECT_FALSE(cursor.bVisible);
  }
}

// The rows that scroll off the window stay in the console's buffer above it,
// as in a terminal's scrollback: the window moves down while the buffer has
// room below it, then the buffer's oldest row goes.
TEST_F(Win32ConsoleTest, RowsThatScrollOffStayInTheBufferAboveTheWindow) {
  const HANDLE screen =
      ::CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  nullptr, CONSOLE_TEXTMODE_BUFFER, nullptr);
  ASSERT_NE(screen, INVALID_HANDLE_VALUE);
  CONSOLE_SCREEN_BUFFER_INFO info{};
  ASSERT_TRUE(::GetConsoleScreenBufferInfo(screen, &info));
  ASSERT_LT(info.srWindow.Bottom - info.srWindow.Top, 800);
  const SHORT rows = static_cast<SHORT>(info.srWindow.Bottom - info.srWindow.Top + 1);
  const SHORT columns = static_cast<SHORT>(info.srWindow.Right - info.srWindow.Left + 1);
  constexpr SHORT kRoom = 5;  // buffer rows below the window
  ASSERT_TRUE(
      ::SetConsoleScreenBufferSize(screen, COORD{columns, static_cast<SHORT>(rows + kRoom)}));
  const SMALL_RECT at_top{0, 0, static_cast<SHORT>(columns - 1), static_cast<SHORT>(rows - 1)};
  ASSERT_TRUE(::SetConsoleWindowInfo(screen, TRUE, &at_top));
  // The buffer's row `row` shows the number it holds in its first cells.
  const auto shownAt = [&](int row) {
    wchar_t cells[3] = {};
    DWORD got = 0;
    ::ReadConsoleOutputCharacterW(screen, cells, 3, COORD{0, static_cast<SHORT>(row)}, &got);
    return std::wstring(cells, got);
  };
  {
    Win32Terminal terminal(screen, false);
    terminal.start(terminal.rows(), terminal.columns());
    int written = 0;
    const auto writeLine = [&](int row) {
      const std::string number = std::to_string(++written + 100);
      for (int digit = 0; digit < 3; ++digit) {
        terminal.putGlyph(row, digit + 1, number.substr(digit, 1));
      }
    };
    for (int row = 1; row <= rows; ++row) writeLine(row);
    for (int scrolled = 0; scrolled < kRoom + 2; ++scrolled) {
      terminal.scrollUp();
      writeLine(rows);
    }
    terminal.flush();
    terminal.restore();
  }
  ASSERT_TRUE(::GetConsoleScreenBufferInfo(screen, &info));
  EXPECT_EQ(info.srWindow.Top, kRoom);  // at the buffer's bottom
  EXPECT_EQ(info.srWindow.Bottom, rows + kRoom - 1);
  EXPECT_EQ(shownAt(0), L"103");  // the first two lines went with the last two scrolls
  EXPECT_EQ(shownAt(kRoom - 1), L"107");
  EXPECT_EQ(shownAt(kRoom), L"108");  // the window's top row
  EXPECT_EQ(shownAt(rows + kRoom - 1), std::to_wstring(rows + kRoom + 2 + 100));
  ::CloseHandle(screen);
}

// A console opened for writing only (voltally > CON, > CONIN$) cannot be
// asked its mode, and is the display all the same, its input as well as its
// screen; the null device is not.
TEST_F(Win32ConsoleTest, AConsoleIsTheDisplayWhateverItsAccess) {
  struct Device {
    const wchar_t* path;
    const char* name;
  };
  for (const Device& device : {Device{L"CONOUT$", "CONOUT$"}, Device{L"CONIN$", "CONIN$"}}) {
    SCOPED_TRACE(device.name);
    const HANDLE write_only =
        ::CreateFileW(device.path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                      OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(write_only, INVALID_HANDLE_VALUE);
    EXPECT_TRUE(isConsoleHandle(write_only));
    ::CloseHandle(write_only);
  }
  const HANDLE null_device =
      ::CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                    OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(null_device, INVALID_HANDLE_VALUE);
  EXPECT_FALSE(isConsoleHandle(null_device));
  ::CloseHandle(null_device);
}

TEST_F(Win32ConsoleTest, TheKeyboardChannelReadsRawKeysAsCodePage437) {
  const DWORD before = inputMode();
  ASSERT_NE(before & ENABLE_LINE_INPUT, 0u);
  Win32FileSystem files;
  const OpenedFile keyboard = files.openKeyboard();
  ASSERT_EQ(keyboard.error, HostError::kNone);
  EXPECT_EQ(keyboard.kind, FileKind::kTerminal);
  ASSERT_EQ(files.enterRawMode(keyboard.handle), HostError::kNone);
  EXPECT_EQ(inputMode() & kRawOff, 0u);
  EXPECT_NE(inputMode() & ENABLE_PROCESSED_INPUT, 0u);  // Ctrl-C still ends the run
  terminal_guard::restoreAll();                         // as the Ctrl-Break handler does
  EXPECT_EQ(inputMode(), before);
  // The run's thread goes on until the process ends: raw mode taken again
  // meanwhile is kept for a retake, but not given to the console.
  ASSERT_EQ(files.enterRawMode(keyboard.handle), HostError::kNone);
  EXPECT_EQ(inputMode(), before);
  terminal_guard::retakeAll();
  EXPECT_EQ(inputMode() & kRawOff, 0u);

  ::FlushConsoleInputBuffer(input_);
  type(L"a\u65e5\u00c4\r");  // 日 has no byte and is passed over
  std::string read;
  char byte = 0;
  for (int i = 0; i < 3; ++i) {
    const ReadResult result = files.read(keyboard.handle, &byte, 1);
    ASSERT_EQ(result.error, HostError::kNone);
    ASSERT_EQ(result.count, 1u);
    read += byte;
  }
  EXPECT_EQ(read, "a\x8E\r");
  EXPECT_EQ(files.close(keyboard.handle), HostError::kNone);
  EXPECT_EQ(inputMode(), before);  // the mode saved first
}

TEST_F(Win32ConsoleTest, TheWaitForAKeyPassesOverShiftAndGivesTheModeBack) {
  Win32Keyboard keyboard;
  if (!keyboard.isConsole()) GTEST_SKIP() << "standard input is no console";
  const DWORD before = inputMode();
  std::atomic<bool> waited{false};
  std::thread waiter([&] {
    keyboard.waitForKey();
    waited = true;
  });
  // The wait throws away what was typed before it began: type until it ends.
  while (!waited) {
    type(std::wstring(1, L'\0'), VK_SHIFT);
    ::Sleep(5);
    if ((inputMode() & ENABLE_LINE_INPUT) == 0) type(L"x");
    ::Sleep(5);
  }
  waiter.join();
  EXPECT_EQ(inputMode(), before);
}

// Standard input the console opened for reading only (< CONIN$), whose mode
// cannot be set: the wait still waits for a key, in the modes it has.
TEST_F(Win32ConsoleTest, TheWaitForAKeyWaitsOnAConsoleOpenedForReadingOnly) {
  const HANDLE read_only =
      ::CreateFileW(L"CONIN$", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                    OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(read_only, INVALID_HANDLE_VALUE);
  const HANDLE standard_input = ::GetStdHandle(STD_INPUT_HANDLE);
  ::SetStdHandle(STD_INPUT_HANDLE, read_only);
  Win32Keyboard keyboard;
  EXPECT_TRUE(keyboard.isConsole());
  const DWORD before = inputMode();
  std::atomic<bool> waited{false};
  std::thread waiter([&] {
    keyboard.waitForKey();
    waited = true;
  });
  ::Sleep(300);
  EXPECT_FALSE(waited) << "the wait ended before any key";
  while (!waited) {
    type(L"x");
    ::Sleep(10);
  }
  waiter.join();
  ::SetStdHandle(STD_INPUT_HANDLE, standard_input);
  ::CloseHandle(read_only);
  EXPECT_EQ(inputMode(), before);
}

// The console-control thread's restore runs beside the run's thread, which
// goes on taking raw mode and giving it back until the process ends: once
// the restore is done, the console keeps the mode it gave back.
TEST_F(Win32ConsoleTest, TheRestoreHoldsTheConsoleAgainstTheRunsThread) {
  const DWORD before = inputMode();
  ASSERT_NE(before & ENABLE_LINE_INPUT, 0u);
  Win32FileSystem files;
  std::atomic<bool> stop{false};
  std::atomic<int> rounds{0};
  std::thread run([&] {
    while (!stop) {
      const OpenedFile keyboard = files.openKeyboard();
      if (keyboard.error != HostError::kNone) break;
      files.enterRawMode(keyboard.handle);
      files.enterRawMode(keyboard.handle);  // taken again, as a second KYBD: item does
      files.close(keyboard.handle);
      ++rounds;
    }
  });
  while (rounds < 20) ::Sleep(1);
  terminal_guard::restoreAll();  // as the Ctrl-C handler does
  int raw_seen = 0;
  const int restored_at = rounds;
  while (rounds < restored_at + 200) {
    if ((inputMode() & kRawOff) != kRawOff) ++raw_seen;
  }
  stop = true;
  run.join();
  EXPECT_EQ(raw_seen, 0) << "samples of raw mode after the restore";
  terminal_guard::retakeAll();
  EXPECT_EQ(inputMode(), before);
}

// A console has one input mode, whichever handle sets it: a key wait over a
// raw KYBD: channel keeps the raw mode as its own before, and the restore
// gives the console the mode that it had before either.
TEST_F(Win32ConsoleTest, TheRestoreGivesBackTheModeBeforeTheChannelAndTheKeyWait) {
  Win32Keyboard keyboard;
  if (!keyboard.isConsole()) GTEST_SKIP() << "standard input is no console";
  const DWORD before = inputMode();
  ASSERT_NE(before & ENABLE_LINE_INPUT, 0u);
  Win32FileSystem files;
  const OpenedFile channel = files.openKeyboard();
  ASSERT_EQ(channel.error, HostError::kNone);
  ASSERT_EQ(files.enterRawMode(channel.handle), HostError::kNone);
  std::atomic<bool> waited{false};
  std::thread waiter([&] {
    keyboard.waitForKey();
    waited = true;
  });
  // The wait has taken its mode once it takes the Shift keys typed here off
  // the console.
  DWORD pending = 0;
  do {
    type(std::wstring(1, L'\0'), VK_SHIFT);
    ::Sleep(20);
  } while (::GetNumberOfConsoleInputEvents(input_, &pending) && pending > 0);
  terminal_guard::restoreAll();  // as the Ctrl-C handler does
  EXPECT_EQ(inputMode(), before);
  terminal_guard::retakeAll();
  while (!waited) {
    type(L"x");
    ::Sleep(10);
  }
  waiter.join();
  EXPECT_EQ(inputMode() & kRawOff, 0u);  // the channel's, still open
  EXPECT_EQ(files.close(channel.handle), HostError::kNone);
  EXPECT_EQ(inputMode(), before);
}
}  // namespace
}  // namespace voltally::platform
