// The part of the interrupt handling (interrupts.h) that only POSIX has: the
// set of signals whose handlers tidy up before the process ends, for a step
// that such a handler must not break into. PosixReplacementFile holds them
// while the new file has no name the handlers know, and once it is in place.
#pragma once

#include <signal.h>

namespace voltally::platform {

// Every signal that ends the process through the handler that tidies up.
sigset_t endingSignals() noexcept;

}  // namespace voltally::platform
