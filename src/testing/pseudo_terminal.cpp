/*
 * Creates a pseudo-terminal pair, puts its slave side in a known line-editing mode and reports
 * that mode later. The mode belongs to the terminal and not to a handle, so the watching handle
 * sees changes made through any other handle on the slave.
 */
#include "testing/pseudo_terminal.h"

#include <fcntl.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <stdexcept>

namespace voltally::platform {
namespace {

struct termios modeOf(int handle) {
  struct termios mode {};
  if (::tcgetattr(handle, &mode) != 0) throw std::runtime_error("tcgetattr failed");
  return mode;
}

}  // namespace

PseudoTerminal::PseudoTerminal() {
  master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  // The slave can be opened only after it has been granted and unlocked. O_NOCTTY keeps either
  // side from becoming the test's controlling terminal.
  if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) {
    throw std::runtime_error("no pseudo-terminal");
  }
  slave_path_ = ::ptsname(master_);
  watcher_ = ::open(slave_path_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (watcher_ < 0) throw std::runtime_error("cannot open " + slave_path_);
  struct termios mode = modeOf(watcher_);
  // Sets exactly the flags that isCanonical() asks for.
  mode.c_lflag |= ICANON | ECHO | ISIG;
  mode.c_iflag |= ICRNL;
  ::tcsetattr(watcher_, TCSANOW, &mode);
}

PseudoTerminal::~PseudoTerminal() {
  if (watcher_ >= 0) ::close(watcher_);
  if (master_ >= 0) ::close(master_);
}

void PseudoTerminal::type(std::string_view bytes) {
  // A short write counts as a failure too.
  if (::write(master_, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
    throw std::runtime_error("cannot type");
  }
}

bool PseudoTerminal::isRaw() const {
  const struct termios mode = modeOf(watcher_);
  return (mode.c_lflag & (ICANON | ECHO)) == 0 && (mode.c_lflag & ISIG) != 0 &&
         (mode.c_iflag & ICRNL) == 0 && mode.c_cc[VMIN] == 1;
}

// Not the opposite of isRaw(): with only echo turned off, both are false.
bool PseudoTerminal::isCanonical() const {
  const struct termios mode = modeOf(watcher_);
  return (mode.c_lflag & (ICANON | ECHO | ISIG)) == (ICANON | ECHO | ISIG) &&
         (mode.c_iflag & ICRNL) != 0;
}

}  // namespace voltally::platform
