#include "platform/keyboard_posix.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "platform/terminal_guard.h"
#include "platform/terminal_guard_posix.h"

namespace voltally::platform {
namespace {

constexpr int kStandardInput = 0;

// Waits for one byte: through a description that another program made
// non-blocking too, and with the display repainted when a continue or a
// resize interrupts the wait. A terminal that hangs up ends it.
void readOneByte() {
  for (;;) {
    char key;
    const ssize_t got = ::read(kStandardInput, &key, 1);
    if (got >= 0) return;
    if (errno == EINTR) {
      terminal_guard::repaintIfRequested();
    } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
      pollfd entry{kStandardInput, POLLIN, 0};
      if (::poll(&entry, 1, -1) < 0 && errno == EINTR) terminal_guard::repaintIfRequested();
    } else {
      return;
    }
  }
}

}  // namespace

PosixKeyboard::PosixKeyboard() : console_(isatty(kStandardInput) == 1) {}

void PosixKeyboard::waitForKey() {
  if (!console_) return;
  if (!terminal_guard::takeKeyWait(kStandardInput)) return;
  readOneByte();
  terminal_guard::giveBackKeyWait(kStandardInput);
}

}  // namespace voltally::platform
