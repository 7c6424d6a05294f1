// The part of the POSIX interrupt handler that PosixTerminal feeds: the bytes
// that give the display terminal its state back, written before the other
// restorers run. Only the POSIX platform files use it.
#pragma once

#include <string_view>

namespace voltally::platform {

// The bytes to write to the display terminal on `fd` at an interrupt. An fd of
// -1 forgets them.
void restoreTerminalOnInterrupt(int fd, std::string_view bytes);

}  // namespace voltally::platform
