#include <fcntl.h>

#include "platform/file_system_posix.h"
#include "platform/host.h"
#include "platform/interrupts.h"
#include "platform/keyboard_posix.h"
#include "platform/standard_output_posix.h"
#include "platform/terminal_posix.h"

namespace voltally::platform {

std::unique_ptr<StandardOutput> hostStandardOutput() {
  return std::make_unique<PosixStandardOutput>();
}

void prepareHostForRun() {
  installInterruptHandlers();
  addInterruptRestorer(&PosixFileSystem::restoreTerminalModes);
}

std::unique_ptr<Terminal> hostDisplayTerminal(bool standard_output_is_console) {
  if (standard_output_is_console) return std::make_unique<PosixTerminal>(1, false);
  const int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  return std::make_unique<PosixTerminal>(fd, true);
}

std::unique_ptr<Keyboard> hostKeyboard() { return std::make_unique<PosixKeyboard>(); }

std::unique_ptr<FileSystem> hostFileSystem() { return std::make_unique<PosixFileSystem>(); }

}  // namespace voltally::platform
