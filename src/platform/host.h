// The real platform of the host this build is for. main() takes every piece
// from here and wires it to the run driver, so that nothing above the
// platform layer knows the host; host_posix.cpp or host_win32.cpp, picked by
// the build, makes them. Tests use the memory stand-ins instead.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_system.h"
#include "platform/keyboard.h"
#include "platform/replacement_file.h"
#include "platform/standard_output.h"
#include "platform/terminal.h"

namespace voltally::platform {

// Makes the process ready, once and first: signals and console events
// handled (interrupts.h), and on POSIX a standard descriptor that was closed
// held by the null device opened for reading only, so that no file the run
// opens takes its place and a write to it still fails as on a closed one.
void prepareHost();

// The process's standard output and error. It needs no memory, so that a
// run that cannot get any can still say so.
StandardOutput& hostStandardOutput();

// The terminal that shows the display: standard output when it is the
// terminal or console, otherwise the process's controlling terminal or
// console; null when there is none. On POSIX its descriptor lies above the
// standard ones and is not inherited.
std::unique_ptr<Terminal> hostDisplayTerminal(bool standard_output_is_console);

// Standard input, for the wait for a key.
std::unique_ptr<Keyboard> hostKeyboard();

std::unique_ptr<FileSystem> hostFileSystem();

// The arguments after the program's own name, as the operator typed them:
// bytes on POSIX, UTF-8 on Windows.
std::vector<std::string> commandLineArguments(int argc, char** argv);

// Whether "/?" asks for help, as it does of a Windows program.
bool slashAsksForHelp();

// The new file for --output beside `target` (a path as the operator wrote
// it, from the command line), or null with `reason` set to why none can be
// made there.
std::unique_ptr<ReplacementFile> makeReplacementFile(const std::string& target,
                                                     std::string& reason);
// The sentence that tells the reader of --help where this host's build keeps
// the manual: the usage's last line, with a line feed inside it where it
// would pass 72 columns, and none at its end.
std::string_view manualReference();

}  // namespace voltally::platform
