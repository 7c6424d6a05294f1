#include "platform/interrupts_win32.h"

#include <windows.h>

#include <atomic>

#include "platform/interrupts.h"

namespace voltally::platform {
namespace {

constexpr int kMaxRestorers = 4;

InterruptRestorer g_restorers[kMaxRestorers];
std::atomic<int> g_restorer_count{0};

// Runs on a thread of its own. Returning FALSE passes the event on to the
// system's handler, which ends the process as the event asks.
BOOL WINAPI onControlEvent(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      giveTerminalsBack();
      break;
    default:
      break;
  }
  return FALSE;
}

}  // namespace

void giveTerminalsBack() noexcept {
  for (int i = 0; i < g_restorer_count.load(); ++i) g_restorers[i]();
}

// A reader that goes away only fails the write here: Windows has no signal
// for it. A console that ignores Ctrl-C does not call the handler for it.
void installInterruptHandlers() { ::SetConsoleCtrlHandler(onControlEvent, TRUE); }

void addInterruptRestorer(InterruptRestorer restorer) {
  const int count = g_restorer_count.load();
  if (count < kMaxRestorers) {
    g_restorers[count] = restorer;
    g_restorer_count.store(count + 1);
  }
}

}  // namespace voltally::platform
