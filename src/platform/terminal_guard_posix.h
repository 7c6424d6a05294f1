// The part of the terminal guard (terminal_guard.h) that only a POSIX
// terminal has: a foreground that another job may hold, a display driven by
// bytes, and a display to repaint once the process continues after a stop or
// the terminal is resized. PosixTerminal and the POSIX keyboard and file
// system use it.
#pragma once

#include <string_view>

namespace voltally::platform::terminal_guard {

// Whether the process may change the terminal on `fd` now: it is in that
// terminal's foreground process group, or the terminal names none for it
// (it is not the controlling one, or it hung up), where no job control
// holds it back. Async-signal-safe.
bool ownsTerminal(int fd) noexcept;

// The bytes of the display next taken (takeDisplay): `start` takes the
// terminal over, its Terminal sends it; `restore` gives it back. At most 64
// bytes each.
void setDisplayBytes(std::string_view start, std::string_view restore) noexcept;
// Bytes that `restore` is to be preceded by, for a change the display made
// after it was taken (a scrolling region); empty for none. At most 64 bytes.
void setDisplayReset(std::string_view reset) noexcept;
// The display's owner is writing its restore bytes: from now on a continue
// does not take it again, while an ending signal still gives it back;
// giveBackDisplay follows once they are written.
void beginGivingBackDisplay() noexcept;

// Who repaints the display once the process continues after a stop or the
// terminal is resized: called from repaintIfRequested, never from a signal
// handler.
using Repainter = void (*)(void* context);
void setRepainter(Repainter repaint, void* context) noexcept;
// Asked by the signal handlers; called where the run can draw: before a
// display flush and when a wait for the terminal is interrupted.
void requestRepaint() noexcept;
void repaintIfRequested();

}  // namespace voltally::platform::terminal_guard
