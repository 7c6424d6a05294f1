// What the process does about signals for the length of a run: a broken pipe
// must not kill it, and an interrupt (SIGINT, SIGTERM, SIGHUP) gives the
// terminal back the state it had before the process ends by that signal.
#pragma once

#include <string_view>

namespace voltally::platform {

// SIGPIPE ignored; the interrupt signals caught as above.
void installInterruptHandlers();

// The bytes that give the display terminal on `fd` its state back; written by
// the interrupt handler. An fd of -1 forgets them.
void restoreTerminalOnInterrupt(int fd, std::string_view bytes);

// Further async-signal-safe actions for the interrupt handler (a terminal
// device in raw mode, for example). At most a few are kept.
using InterruptRestorer = void (*)();
void addInterruptRestorer(InterruptRestorer restorer);

}  // namespace voltally::platform
