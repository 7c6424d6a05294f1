#include "run/command_line.h"

#include "check/board_check.h"
#include "platform/host.h"
#include "platform/standard_output.h"
#include "tally/run_state.h"

namespace voltally {
namespace {

constexpr std::string_view kUsage =
    "Usage: voltally [--check | --help | --version]\n"
    "\n"
    "Writes the byte and file statistics report of a board's file directories\n"
    "to standard output. Run it in the board's folder: it reads VOLTALLY.CFG\n"
    "there (the host's directory list file and the directories to leave out),\n"
    "then the directory list and every directory's listing. Redirect the\n"
    "report into a display file for the callers, for example\n"
    "\n"
    "    voltally > STATS.TXT\n"
    "\n"
    "voltally --check reads the same files and tells what the report cannot:\n"
    "each file it could not find or read, and each thing in them that the\n"
    "report would read otherwise than meant. Exit status 1 when it finds any.\n"
    "\n"
    "Any other arguments are ignored. ";

}  // namespace

std::optional<std::string> commandLineAnswer(std::span<const std::string_view> arguments) {
  if (arguments.size() != 1) return std::nullopt;
  if (arguments[0] == "--help") {
    return std::string(kUsage) + std::string(platform::manualReference()) + "\n";
  }
  if (arguments[0] == "--version") {
    return "voltally " + std::string(kVersionText) + " (" + std::string(kDateText) + ")\n";
  }
  return std::nullopt;
}

bool asksForCheck(std::span<const std::string_view> arguments) {
  return arguments.size() == 1 && arguments[0] == "--check";
}

int runCheck(platform::StandardOutput& output, platform::FileSystem& files) {
  const CheckOutcome outcome = checkBoard(files);
  const int status = writeAnswer(output, outcome.text);
  return status != 0 || outcome.findings > 0 ? 1 : 0;
}

int writeAnswer(platform::StandardOutput& output, std::string_view answer) {
  platform::WriteOutcome outcome = output.writeBytes(answer);
  if (outcome.kind == platform::WriteOutcome::Kind::kWritten) return 0;
  output.writeDiagnostic("voltally: standard output could not be written: " +
                         std::string(outcome.reason));
  return 1;
}

}  // namespace voltally
