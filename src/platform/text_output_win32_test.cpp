// Win32TextOutput on a console: needs the process to have one (under Wine, a
// terminal: scripts/test_windows.sh runs the console tests in one) and is
// skipped without it.
#include "platform/text_output_win32.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>

namespace voltally::platform {
namespace {

TEST(Win32ConsoleTextTest, AConsoleShowsTheCharactersWhateverItsCodePage) {
  const HANDLE screen =
      ::CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  nullptr, CONSOLE_TEXTMODE_BUFFER, nullptr);
  if (screen == INVALID_HANDLE_VALUE) GTEST_SKIP() << "no console";
  Win32TextOutput output(screen, ::GetStdHandle(STD_ERROR_HANDLE));
  ASSERT_TRUE(output.isConsole());
  const COORD home{0, 0};
  ::SetConsoleCursorPosition(screen, home);
  const WriteOutcome outcome = output.writeBytes("DIR1:2: \u2500\u263A \u00E4\u25D9");
  EXPECT_EQ(outcome.kind, WriteOutcome::Kind::kWritten);
  wchar_t shown[14] = {};
  DWORD read = 0;
  ASSERT_TRUE(::ReadConsoleOutputCharacterW(screen, shown, 13, home, &read));
  EXPECT_EQ(std::wstring(shown, read), L"DIR1:2: \u2500\u263A \u00E4\u25D9");
  ::CloseHandle(screen);
}

}  // namespace
}  // namespace voltally::platform
