// What the command line asks of a run: the report, to standard output or,
// with --output FILE, into a file that takes FILE's place only when the
// report is the board's; the check of the board; or a short text. Anything
// else is a usage error, so that a slip of the keyboard never clears the
// terminal and runs the report. main() reads it before any file is opened or
// the screen cleared.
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

struct CommandLine {
  enum class Mode { kReport, kCheck, kHelp, kVersion, kUsageError };
  Mode mode = Mode::kReport;
  // The file named by --output (or -o): the report goes there instead of
  // standard output.
  std::optional<std::string> output_file;
  // For kUsageError: the line for standard error, naming what is wrong.
  std::string error;
};

// Exit status of a command line that is not understood.
inline constexpr int kUsageErrorStatus = 2;

// Reads `arguments`, those after the program's own name: "--check",
// "--help", "--version", "--output FILE" ("--output=FILE", "-o FILE",
// "-oFILE"), and "/?" for help where `slash_help` (Windows). "--help" wins
// over the others, then "--version"; "--output" with "--check", twice, or
// without a file name, and any other argument, is a usage error.
CommandLine parseCommandLine(std::span<const std::string_view> arguments, bool slash_help);

// The texts of --help and --version, each ending in a line feed.
std::string helpText();
std::string versionText();

// Checks the board in the current folder and writes what it found. Returns
// the exit status: 0 without problems (notes do not count), 1 with any, and
// 1 after one line on standard error when bytes of it were lost.
int runCheck(platform::StandardOutput& output, platform::FileSystem& files);

// Writes the answer to standard output. Returns the exit status: 0, or 1
// after one line on standard error when bytes of it were lost.
int writeAnswer(platform::StandardOutput& output, std::string_view answer);

}  // namespace voltally
