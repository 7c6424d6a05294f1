// The part of the Win32 console event handling that the console pieces feed:
// each one that changes a console registers how to give it back, and the
// handler runs them, in the order added, before the event ends the process.
// Only the Win32 platform files use it.
#pragma once

namespace voltally::platform {

// Each must be safe on the handler's own thread at any moment of the run. At
// most a few are kept.
using InterruptRestorer = void (*)();
void addInterruptRestorer(InterruptRestorer restorer);

}  // namespace voltally::platform
