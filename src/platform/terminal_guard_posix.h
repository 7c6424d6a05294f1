// The terminal guard: every change the run makes to a terminal, recorded in
// one place so that one restore, safe in a signal handler, gives all of it
// back. The raw mode of a KYBD: channel and of the key wait, and the display's
// autowrap, attributes and cursor, are taken through it; the interrupt
// handling (interrupts_posix.cpp) gives them back when a signal ends or stops
// the process, and takes them again when it continues. A terminal whose
// foreground another job has is left alone: what it shows and its modes are
// that job's. Only the POSIX platform files use it; its tests drive a
// pseudo-terminal.
#pragma once

#include <termios.h>

#include <string_view>

namespace voltally::platform::terminal_guard {

// Whether the process may change the terminal on `fd` now: it is in that
// terminal's foreground process group, or the terminal names none for it
// (it is not the controlling one, or it hung up), where no job control
// holds it back. Async-signal-safe.
bool ownsTerminal(int fd) noexcept;

// Gives the terminal on `fd` the mode `mode`, after keeping the mode it has
// now (only the first time for the same fd). TCSAFLUSH when `discard_typed`,
// so that keys typed before are thrown away. False when the terminal refuses:
// then nothing is kept and the terminal keeps its mode.
bool takeModes(int fd, const termios& mode, bool discard_typed);

// Gives `fd` back the mode kept by takeModes, and forgets it; nothing happens
// for an fd whose mode is not kept. TCSAFLUSH when `discard_typed`.
void giveBackModes(int fd, bool discard_typed = false);

// The display terminal on `fd`: `start` has been written to take it over, and
// `restore` gives it back. At most 64 bytes each.
void takeDisplay(int fd, std::string_view start, std::string_view restore);
// Bytes that `restore` is to be preceded by, for a change the display made
// after it was taken (a scrolling region); empty for none. At most 64 bytes.
void setDisplayReset(std::string_view reset);
// The display's owner is writing its restore bytes: from now on a continue
// does not take it again, while an ending signal still gives it back.
void beginGivingBackDisplay();
// The display has been given back by its owner; forget it.
void giveBackDisplay();

// Who repaints the display once the process continues after a stop or the
// terminal is resized: called from repaintIfRequested, never from a signal
// handler.
using Repainter = void (*)(void* context);
void setRepainter(Repainter repaint, void* context);
// Asked by the signal handlers; called where the run can draw: before a
// display flush and when a wait for the terminal is interrupted.
void requestRepaint() noexcept;
void repaintIfRequested();

// Every kept mode given back (the last taken first) and then the display's
// restore bytes written, with no wait of more than a second for a terminal
// that does not take them (output paused by Ctrl-S); each only on a terminal
// that the process owns now (ownsTerminal). The kept state stays, so that
// retakeAll can take it again. Async-signal-safe.
void restoreAll() noexcept;

// For a process that continues: every kept terminal that it owns now back in
// the mode taken, and on an owned display the start bytes written again and
// a repaint requested; a terminal that another job has keeps what that job
// gave it. Async-signal-safe.
void retakeAll() noexcept;

}  // namespace voltally::platform::terminal_guard
