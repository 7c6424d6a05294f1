#include "platform/interrupts_posix.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>

#include "platform/interrupts.h"

namespace voltally::platform {
namespace {

constexpr int kInterruptSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr std::size_t kMaxRestoreBytes = 64;
constexpr std::size_t kMaxRestorers = 4;

// Only plain data here: the handler may run at any moment.
volatile sig_atomic_t restore_fd = -1;
char restore_bytes[kMaxRestoreBytes];
volatile sig_atomic_t restore_length = 0;
InterruptRestorer restorers[kMaxRestorers];
volatile sig_atomic_t restorer_count = 0;

extern "C" void onInterrupt(int signal_number) {
  if (restore_fd >= 0) {
    ssize_t ignored = write(restore_fd, restore_bytes, static_cast<std::size_t>(restore_length));
    (void)ignored;
  }
  for (sig_atomic_t i = 0; i < restorer_count; ++i) restorers[i]();
  std::signal(signal_number, SIG_DFL);
  raise(signal_number);
}

}  // namespace

void installInterruptHandlers() {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &ignore, nullptr);

  struct sigaction action {};
  action.sa_handler = onInterrupt;
  sigemptyset(&action.sa_mask);
  for (int signal_number : kInterruptSignals) sigaddset(&action.sa_mask, signal_number);
  for (int signal_number : kInterruptSignals) {
    struct sigaction previous {};
    // A signal the caller chose to ignore (nohup, a background job) stays ignored.
    if (sigaction(signal_number, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN)
      continue;
    sigaction(signal_number, &action, nullptr);
  }
}

void restoreTerminalOnInterrupt(int fd, std::string_view bytes) {
  restore_fd = -1;
  std::size_t length = std::min(bytes.size(), kMaxRestoreBytes);
  std::copy_n(bytes.data(), length, restore_bytes);
  restore_length = static_cast<sig_atomic_t>(length);
  restore_fd = fd;
}

void addInterruptRestorer(InterruptRestorer restorer) {
  if (restorer_count < static_cast<sig_atomic_t>(kMaxRestorers)) {
    restorers[restorer_count] = restorer;
    restorer_count = restorer_count + 1;
  }
}

}  // namespace voltally::platform
