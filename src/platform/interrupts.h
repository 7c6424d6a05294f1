// What the process does about signals and console events for the length of
// a run: a reader of standard output that goes away, or a file size limit,
// only fails the write; an interrupt or any other signal that ends the
// process (Ctrl-C, Ctrl-Break, a hang-up, a request to terminate, a fault)
// first removes the new file of an --output not yet committed and gives the
// terminal or console back the state it had, then ends the process as it
// would have; a stop gives it back and the continue takes it
// again. host.h installs it; the tests of the real terminals call the
// restores directly.
#pragma once

namespace voltally::platform {

// Installs the handling above, once, before the first change to a terminal.
// A signal the caller chose to ignore stays ignored.
void installInterruptHandlers();

// What an ending signal does first, for any other way the process ends at
// once (the C++ runtime's terminate): the new file of an --output not yet
// committed removed, and every terminal or console the run changed given
// back its state. Safe at any moment, from any thread.
void tidyUpBeforeTheEnd() noexcept;

}  // namespace voltally::platform
