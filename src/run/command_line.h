// What the command line asks of a run. Every existing call (`voltally >
// STATS.TXT` from the board's event) passes nothing, and any other command
// line is ignored as well, so that it still gets its report; only "--help" or
// "--version", as the one argument, ask for a short text instead, and
// "--check", as the one argument, for the check of the board. main() reads
// it before any file is opened or the screen cleared.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace voltally {

namespace platform {
class FileSystem;
class StandardOutput;
}  // namespace platform

// The text to print instead of the report, or nothing for the report.
// `arguments` are the arguments after the program's own name.
std::optional<std::string> commandLineAnswer(std::span<const std::string_view> arguments);

// True for "--check" as the one argument.
bool asksForCheck(std::span<const std::string_view> arguments);

// Checks the board in the current folder and writes what it found. Returns
// the exit status: 0 without findings, 1 with any, and 1 after one line on
// standard error when bytes of it were lost.
int runCheck(platform::StandardOutput& output, platform::FileSystem& files);

// Writes the answer to standard output. Returns the exit status: 0, or 1
// after one line on standard error when bytes of it were lost.
int writeAnswer(platform::StandardOutput& output, std::string_view answer);

}  // namespace voltally
