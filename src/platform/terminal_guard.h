// The terminal guard: every change the run makes to a terminal or a console,
// kept in one place, so that one restore gives all of it back however the
// process ends or stops. The raw mode of a KYBD: channel and the mode of the
// key wait are taken and given back through it, and the display is registered
// with it; the interrupt handling (interrupts.h) gives everything back when a
// signal or a console event ends or stops the process, and takes it again
// when it continues. terminal_guard_posix.cpp holds the terminal modes, safe
// in a signal handler that breaks into the run; terminal_guard_win32.cpp the
// console modes and cursor, safe on the console-control thread that runs
// beside it. Only the platform files use it; its tests drive a
// pseudo-terminal or a console.
#pragma once

#include "platform/file_system.h"

namespace voltally::platform::terminal_guard {

// The raw mode of a KYBD: channel on the open terminal or console `terminal`:
// bytes or keys one by one as typed, unechoed and with no line editing,
// while Ctrl-C, Ctrl-\ and Ctrl-Z keep their meaning, so that a run reading
// the keyboard can still be ended or stopped. The mode the terminal had is
// kept the first time for the same handle, and a second take keeps that one.
// False when the terminal refuses the mode: then it keeps the mode it had.
bool takeRawChannel(FileHandle terminal) noexcept;
// Gives `terminal` back the mode kept by takeRawChannel, and forgets it;
// nothing happens for a handle whose mode is not kept.
void giveBackRawChannel(FileHandle terminal) noexcept;

// The key wait's mode on standard input `input`: no line editing and no echo,
// one key at a time. On a terminal the keys typed before it are thrown away
// with the change; a console's keyboard throws them away itself. False when
// the wait cannot read `input` as a keyboard: it is no terminal, or a
// terminal refuses the mode. A console opened for reading only, which
// refuses every change, is read in the modes it has: the wait reads key
// events there, not lines.
bool takeKeyWait(FileHandle input) noexcept;
// Gives `input` back the mode it had before takeKeyWait, throwing away on a
// terminal the rest of a key that sent several bytes.
void giveBackKeyWait(FileHandle input) noexcept;

// The display, drawn on `terminal` by its Terminal from now on, is given back
// with the rest. On a console this makes the cursor visible and keeps the
// shape it had; a terminal that the display drives by bytes registers them
// first (terminal_guard_posix.h), and its Terminal sends them itself.
void takeDisplay(FileHandle terminal) noexcept;
// The display's Terminal gives the display back: a console's cursor gets the
// shape kept, and the display is forgotten.
void giveBackDisplay() noexcept;

// Every kept mode given back, the last taken first, so that a terminal taken
// twice ends in the mode it had before either, and then the display; each
// only on a terminal that the process owns now (not one whose foreground
// another job has), with no wait of more than a second for a terminal that
// does not take bytes (output paused by Ctrl-S). What is kept stays, for
// retakeAll. On a console the restore may run beside the run's thread: a
// change being made is finished first, and no change is made after the
// restore until retakeAll, which a process that ends never calls. Safe in a
// signal handler and on any thread.
void restoreAll() noexcept;

// For a process that continues: every kept terminal that it owns now back in
// the mode taken, and the display taken over again; a terminal that another
// job has keeps what that job gave it. Safe in a signal handler.
void retakeAll() noexcept;

}  // namespace voltally::platform::terminal_guard
