#include <windows.h>

#include "platform/terminal_guard.h"

namespace voltally::platform::terminal_guard {
namespace {

// An input mode taken on a console handle: the mode it had and the mode
// taken. A console has one input mode, whichever handle sets it, so a key
// wait over a raw KYBD: channel keeps the channel's raw mode as its own
// `before`.
struct KeptMode {
  FileHandle console = kNoFileHandle;
  DWORD before = 0;
  DWORD taken = 0;
};

// A channel table holds at most 255 channels, and the key wait one more.
constexpr int kMaxKept = 256;
KeptMode g_kept[kMaxKept];
int g_kept_end = 0;  // the slots ever used lie below

// The cursor of the console that shows the display.
struct Display {
  HANDLE console = nullptr;
  CONSOLE_CURSOR_INFO before{};
  CONSOLE_CURSOR_INFO taken{};
};
Display g_display;

// The restore runs on the console-control thread, beside the run's thread.
// Where the POSIX guard marks a change in progress, so that a handler that
// breaks into it takes nothing again, here each change and the restore hold
// this lock in turn: the restore never reads a mode being written, and a
// change in progress is made before the restore gives everything back. An
// SRW lock, as taking it cannot fail.
SRWLOCK g_lock = SRWLOCK_INIT;

class Holding {
 public:
  Holding() { ::AcquireSRWLockExclusive(&g_lock); }
  ~Holding() { ::ReleaseSRWLockExclusive(&g_lock); }
  Holding(const Holding&) = delete;
  Holding& operator=(const Holding&) = delete;
};

// From restoreAll until retakeAll: the process is ending, and the run's
// thread, which goes on until it ends, changes no console. What it takes and
// gives back meanwhile is kept as the record of it, for retakeAll alone.
bool g_held = false;

// The modes that take away line editing and echo. Ctrl-C stays an
// interrupt (ENABLE_PROCESSED_INPUT), so that a run reading the keyboard
// can be ended.
constexpr DWORD kLineAndEcho = ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT;

HANDLE handleOf(FileHandle console) { return reinterpret_cast<HANDLE>(console); }

KeptMode* keptFor(FileHandle console) {
  for (int i = 0; i < g_kept_end; ++i) {
    if (g_kept[i].console == console) return &g_kept[i];
  }
  return nullptr;
}

KeptMode* freeSlot() {
  for (int i = 0; i < g_kept_end; ++i) {
    if (g_kept[i].console == kNoFileHandle) return &g_kept[i];
  }
  if (g_kept_end == kMaxKept) return nullptr;
  return &g_kept[g_kept_end++];
}

// Sets the mode of `console` unless the process is ending.
bool setMode(FileHandle console, DWORD mode) {
  return g_held || ::SetConsoleMode(handleOf(console), mode);
}

// Gives back and forgets the mode kept for `console`.
void giveBack(FileHandle console) {
  const Holding hold;
  KeptMode* slot = keptFor(console);
  if (slot == nullptr) return;
  setMode(console, slot->before);
  slot->console = kNoFileHandle;
}

}  // namespace

// Taken again on a console kept already (raw, or given back by restoreAll),
// the raw mode is made from the mode kept first, which close gives back.
bool takeRawChannel(FileHandle terminal) noexcept {
  const Holding hold;
  DWORD mode = 0;
  if (!::GetConsoleMode(handleOf(terminal), &mode)) return false;
  KeptMode* slot = keptFor(terminal);
  const bool kept_before = slot != nullptr;
  if (!kept_before) {
    slot = freeSlot();
    if (slot == nullptr) return false;
    slot->console = terminal;
    slot->before = mode;
  }
  slot->taken = slot->before & ~kLineAndEcho;
  if (setMode(terminal, slot->taken)) return true;
  setMode(terminal, slot->before);  // a partial change must not stay
  slot->taken = slot->before;
  if (!kept_before) slot->console = kNoFileHandle;
  return false;
}

void giveBackRawChannel(FileHandle terminal) noexcept { giveBack(terminal); }

// A console that refuses the mode (opened for reading only) is read as it
// is, and has nothing to give back.
bool takeKeyWait(FileHandle input) noexcept {
  const Holding hold;
  DWORD mode = 0;
  if (!::GetConsoleMode(handleOf(input), &mode)) return false;
  KeptMode* slot = freeSlot();
  if (slot == nullptr) return true;
  slot->console = input;
  slot->before = mode;
  slot->taken = mode & ~kLineAndEcho;
  if (!setMode(input, slot->taken)) slot->console = kNoFileHandle;
  return true;
}

void giveBackKeyWait(FileHandle input) noexcept { giveBack(input); }

void takeDisplay(FileHandle terminal) noexcept {
  const Holding hold;
  const HANDLE console = handleOf(terminal);
  CONSOLE_CURSOR_INFO cursor{};
  if (!::GetConsoleCursorInfo(console, &cursor)) return;
  g_display.console = console;
  g_display.before = cursor;
  g_display.taken = cursor;
  g_display.taken.bVisible = TRUE;
  if (!g_held) ::SetConsoleCursorInfo(console, &g_display.taken);
}

void giveBackDisplay() noexcept {
  const Holding hold;
  if (g_display.console == nullptr) return;
  if (!g_held) ::SetConsoleCursorInfo(g_display.console, &g_display.before);
  g_display.console = nullptr;
}

void restoreAll() noexcept {
  const Holding hold;
  for (int i = g_kept_end; i-- > 0;) {
    const KeptMode& kept = g_kept[i];
    if (kept.console != kNoFileHandle) ::SetConsoleMode(handleOf(kept.console), kept.before);
  }
  if (g_display.console != nullptr) {
    ::SetConsoleCursorInfo(g_display.console, &g_display.before);
  }
  g_held = true;
}

void retakeAll() noexcept {
  const Holding hold;
  g_held = false;
  for (int i = 0; i < g_kept_end; ++i) {
    const KeptMode& kept = g_kept[i];
    if (kept.console != kNoFileHandle) ::SetConsoleMode(handleOf(kept.console), kept.taken);
  }
  if (g_display.console != nullptr) {
    ::SetConsoleCursorInfo(g_display.console, &g_display.taken);
  }
}

}  // namespace voltally::platform::terminal_guard
