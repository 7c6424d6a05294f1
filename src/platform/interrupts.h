// What the process does about interrupts for the length of a run: a reader of
// standard output that goes away must not end it, and an interrupt (Ctrl-C,
// Ctrl-Break, a hang-up, a request to terminate) first gives the terminal or
// console back the state it had, then ends the process as that interrupt
// does. host.h installs it for a run; the tests of the real terminals call the
// restorers directly.
#pragma once

namespace voltally::platform {

// Installs the handling above. An interrupt the caller chose to ignore stays
// ignored.
void installInterruptHandlers();

// Actions for the interrupt handler, run in the order added; each must be safe
// at any moment of the run (async-signal-safe on POSIX). At most a few are
// kept.
using InterruptRestorer = void (*)();
void addInterruptRestorer(InterruptRestorer restorer);

}  // namespace voltally::platform
