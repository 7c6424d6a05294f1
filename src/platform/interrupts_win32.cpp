#include <windows.h>

#include "platform/interrupts.h"
#include "platform/replacement_file_win32.h"
#include "platform/terminal_guard.h"

namespace voltally::platform {
namespace {

// Runs on a thread of its own. Ctrl-C and Ctrl-Break end the process here,
// with the status that the system's own handler gives them,
// STATUS_CONTROL_C_EXIT (what cmd and Task Scheduler see of any console
// program so ended): a half-written report must not pass for a whole one,
// and not every host's handler says so (Wine's ends with 0). It ends at
// once, as a signal would: the other thread may be anywhere, and every byte
// written is already out. The other events go on to the system's handler,
// which ends the process as they ask.
BOOL WINAPI onControlEvent(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
      tidyUpBeforeTheEnd();
      ::TerminateProcess(::GetCurrentProcess(), STATUS_CONTROL_C_EXIT);
      return TRUE;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      tidyUpBeforeTheEnd();
      break;
    default:
      break;
  }
  return FALSE;
}

}  // namespace

void tidyUpBeforeTheEnd() noexcept {
  terminal_guard::restoreAll();
  removeUnfinishedReplacement();
}

// A reader that goes away only fails the write here: Windows has no signal
// for it. A console that ignores Ctrl-C does not call the handler for it.
void installInterruptHandlers() { ::SetConsoleCtrlHandler(onControlEvent, TRUE); }

}  // namespace voltally::platform
