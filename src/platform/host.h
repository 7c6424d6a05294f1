// The real platform of the host this build is for. main() takes every piece
// from here and wires it to the run driver, so that nothing above the
// platform layer knows the host; host_posix.cpp or host_win32.cpp, picked by
// the build, makes them. Tests use the memory stand-ins instead.
#pragma once

#include <memory>

#include "platform/file_system.h"
#include "platform/keyboard.h"
#include "platform/standard_output.h"
#include "platform/terminal.h"

namespace voltally::platform {

// The process's standard output and error.
std::unique_ptr<StandardOutput> hostStandardOutput();

// Makes the process ready for a run: interrupts handled, and the modes that
// the pieces below change given back on an interrupt. Called once, before
// any of them is made.
void prepareHostForRun();

// The terminal that shows the display: standard output when it is the
// terminal or console, otherwise the process's controlling terminal or
// console; null when there is none.
std::unique_ptr<Terminal> hostDisplayTerminal(bool standard_output_is_console);

// Standard input, for the wait for a key.
std::unique_ptr<Keyboard> hostKeyboard();

std::unique_ptr<FileSystem> hostFileSystem();

}  // namespace voltally::platform
