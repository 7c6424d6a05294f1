/*
 * Makes the POSIX pieces behind host.h. The caller owns what the factories return, except the
 * standard output, one static object built at the first call. prepareHost goes first, since it
 * fills gaps among descriptors 0 to 2 that a later open would take.
 */
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/file_system_posix.h"
#include "platform/host.h"
#include "platform/interrupts.h"
#include "platform/keyboard_posix.h"
#include "platform/replacement_file_posix.h"
#include "platform/standard_output_posix.h"
#include "platform/terminal_posix.h"

namespace voltally::platform {

void prepareHost() {
  for (int standard = 0; standard <= 2; ++standard) {
    if (::fcntl(standard, F_GETFD) >= 0 || errno != EBADF) continue;
    const int null_device = ::open("/dev/null", O_RDONLY);
    // open takes the lowest free number, normally `standard` itself, which then has to stay open.
    if (null_device >= 0 && null_device != standard) {
      ::dup2(null_device, standard);
      ::close(null_device);
    }
  }
  installInterruptHandlers();
}

StandardOutput& hostStandardOutput() {
  static PosixStandardOutput output;
  return output;
}

std::unique_ptr<Terminal> hostDisplayTerminal(bool standard_output_is_console) {
  int fd = standard_output_is_console ? ::fcntl(1, F_DUPFD_CLOEXEC, 3)
                                      : ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  // /dev/tty lands here when a standard descriptor is free. The duplicate is made from 3 up before
  // the low one is closed.
  if (fd <= 2) {
    const int above = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
    ::close(fd);
    if (above < 0) return nullptr;
    fd = above;
  }
  return std::make_unique<PosixTerminal>(fd, standard_output_is_console);
}

std::unique_ptr<Keyboard> hostKeyboard() { return std::make_unique<PosixKeyboard>(); }

std::unique_ptr<FileSystem> hostFileSystem() { return std::make_unique<PosixFileSystem>(); }

std::vector<std::string> commandLineArguments(int argc, char** argv) {
  // With argc 0 there is no program name to skip, and argv + 1 would start past the range's end.
  return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
}

bool slashAsksForHelp() { return false; }

std::unique_ptr<ReplacementFile> makeReplacementFile(const std::string& target,
                                                     std::string& reason) {
  return PosixReplacementFile::make(target, reason);
}
std::string_view manualReference() { return "See man voltally."; }

}  // namespace voltally::platform
