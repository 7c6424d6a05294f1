#include "platform/keyboard_posix.h"

#include <termios.h>
#include <unistd.h>

#include <cerrno>

namespace voltally::platform {
namespace {
constexpr int kStandardInput = 0;
}

PosixKeyboard::PosixKeyboard() : console_(isatty(kStandardInput) == 1) {}

void PosixKeyboard::waitForKey() {
  if (!console_) return;
  termios saved{};
  if (tcgetattr(kStandardInput, &saved) != 0) return;
  termios raw = saved;
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  // TCSAFLUSH also discards the keys typed before the wait.
  if (tcsetattr(kStandardInput, TCSAFLUSH, &raw) != 0) return;
  char key;
  while (read(kStandardInput, &key, 1) < 0 && errno == EINTR) {
  }
  tcsetattr(kStandardInput, TCSAFLUSH, &saved);
}

}  // namespace voltally::platform
