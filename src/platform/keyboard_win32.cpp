#include "platform/keyboard_win32.h"

#include <windows.h>

#include <algorithm>

#include "platform/terminal_guard.h"

namespace voltally::platform {
namespace {

bool isModifierOnly(WORD key) {
  switch (key) {
    case VK_SHIFT:
    case VK_CONTROL:
    case VK_MENU:
    case VK_LWIN:
    case VK_RWIN:
    case VK_CAPITAL:
    case VK_NUMLOCK:
    case VK_SCROLL:
      return true;
    default:
      return false;
  }
}

void readOneKey(HANDLE input) {
  for (;;) {
    // Records also report key releases, mouse moves and resizes; these are read and dropped. A
    // failed read ends the wait.
    INPUT_RECORD record{};
    DWORD got = 0;
    if (!::ReadConsoleInputW(input, &record, 1, &got)) return;
    if (got == 1 && record.EventType == KEY_EVENT && record.Event.KeyEvent.bKeyDown &&
        !isModifierOnly(record.Event.KeyEvent.wVirtualKeyCode)) {
      return;
    }
  }
}

// Throws away what was typed so far. A console opened for reading only
// (< CONIN$) may refuse the flush, which needs write access: its events are
// then read off.
void discardTyped(HANDLE input) {
  if (::FlushConsoleInputBuffer(input)) return;
  DWORD pending = 0;
  while (::GetNumberOfConsoleInputEvents(input, &pending) && pending > 0) {
    INPUT_RECORD records[16];
    DWORD got = 0;
    if (!::ReadConsoleInputW(input, records, std::min<DWORD>(pending, 16), &got) || got == 0) {
      return;
    }
  }
}

}  // namespace

Win32Keyboard::Win32Keyboard() {
  DWORD mode = 0;
  console_ = ::GetConsoleMode(::GetStdHandle(STD_INPUT_HANDLE), &mode) != 0;
}

// Keys typed before the wait do not count; Ctrl-C stays a signal.
void Win32Keyboard::waitForKey() {
  if (!console_) return;
  const HANDLE input = ::GetStdHandle(STD_INPUT_HANDLE);
  const auto handle = reinterpret_cast<FileHandle>(input);
  if (!terminal_guard::takeKeyWait(handle)) return;
  discardTyped(input);
  readOneKey(input);
  discardTyped(input);
  terminal_guard::giveBackKeyWait(handle);
}

}  // namespace voltally::platform
