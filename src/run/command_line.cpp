/*
 * Turns the argument list into one CommandLine, and holds the texts and the check run that answer
 * without a report. Parsing reads all arguments first and settles the mode afterwards, so the
 * order of the options does not matter, while the first argument that is not understood ends it
 * with a usage error. Answers go out through writeAnswer, whose result becomes the exit status or
 * part of it.
 */
#include "run/command_line.h"

#include "check/board_check.h"
#include "check/shown_text.h"
#include "platform/host.h"
#include "platform/standard_output.h"
#include "tally/run_state.h"

namespace voltally {
namespace {

constexpr std::string_view kUsage =
    "Usage: voltally [--output FILE | --check | --help | --version]\n"
    "\n"
    "Writes the byte and file statistics report of a board's file directories\n"
    "to standard output. Run it in the board's folder: it reads VOLTALLY.CFG\n"
    "there (the host's directory list file and the directories to leave out),\n"
    "then the directory list and every directory's listing. Put the report\n"
    "into the callers' display file with --output, for example\n"
    "\n"
    "    voltally --output STATS.TXT\n"
    "\n"
    "  -o, --output FILE  write the report into FILE instead, and replace it\n"
    "                     only when the report is the board's: a run that\n"
    "                     fails leaves FILE as it was\n"
    "  --check            read the same files and tell what the report\n"
    "                     cannot: each file it could not find or read, and\n"
    "                     each thing in them that it reads otherwise than\n"
    "                     meant\n"
    "  --help             show this text\n"
    "  --version          show the version\n"
    "\n"
    "Exit status: 0 when the report is the board's; 1 when it could not be\n"
    "written whole; 2 for a command line not understood; 3 when it was\n"
    "written whole but is not the board's (a file missing or unreadable),\n"
    "with a line on standard error for each cause.\n";

// Joined straight onto the message, so a usage text must not end in a full stop or a line end.
constexpr std::string_view kSeeHelp = "; see voltally --help";

// Starts from a new CommandLine, so nothing parsed before the error reaches the caller.
CommandLine usageError(std::string what) {
  CommandLine line;
  line.mode = CommandLine::Mode::kUsageError;
  line.error = "voltally: " + std::move(what) + std::string(kSeeHelp);
  return line;
}

// An argument as the error line quotes it: no byte of it can act on a
// terminal.
std::string shown(std::string_view argument) {
  return "\"" + check::shownHostPath(argument, false) + "\"";
}

}  // namespace

// Repeating a flag changes nothing. "/?" counts as help only with slash_help; without it, it is an
// unexpected argument.
CommandLine parseCommandLine(std::span<const std::string_view> arguments, bool slash_help) {
  bool help = false;
  bool version = false;
  bool check = false;
  std::optional<std::string> output_file;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string_view argument = arguments[i];
    // Set by the spellings of the output option alone. Being optional, it tells an argument that
    // names no file from one that gives an empty name.
    std::optional<std::string_view> file;
    if (argument == "--help" || (slash_help && argument == "/?")) {
      help = true;
    } else if (argument == "--version") {
      version = true;
    } else if (argument == "--check") {
      check = true;
    } else if (argument == "--output" || argument == "-o") {
      // Keeps the ++i below inside the list. The argument after the option is taken as the name
      // whatever it looks like, even if it starts with a dash.
      if (i + 1 == arguments.size()) {
        return usageError(std::string(argument) + " needs the name of a file");
      }
      file = arguments[++i];
    } else if (argument.starts_with("--output=")) {
      file = argument.substr(9);
    } else if (argument.starts_with("-o")) {
      // Reached only with something behind "-o", since the bare form matched above: "-oSTATS.TXT"
      // gives "STATS.TXT". It has to precede the unknown-option branch, which would also match.
      file = argument.substr(2);
    } else if (argument.starts_with("-") && argument.size() > 1) {
      // A lone "-" is too short for this branch and is reported as an unexpected argument.
      return usageError("unknown option " + shown(argument));
    } else {
      return usageError("unexpected argument " + shown(argument) +
                        " (the report goes to standard output, or with --output to a file)");
    }
    if (!file) continue;
    // Catches both "--output=" and an empty argument after "--output".
    if (file->empty()) return usageError("--output needs the name of a file");
    if (output_file) return usageError("--output is given twice");
    output_file = std::string(*file);
  }
  CommandLine line;
  // Help wins over version, and both win over the clash of --check with --output, which is
  // therefore reported only when neither was asked for.
  if (help) {
    line.mode = CommandLine::Mode::kHelp;
  } else if (version) {
    line.mode = CommandLine::Mode::kVersion;
  } else if (check && output_file) {
    return usageError("--check writes no report, so it takes no --output");
  } else if (check) {
    line.mode = CommandLine::Mode::kCheck;
  } else {
    // The mode keeps its default here. Without a name the report goes to standard output.
    line.output_file = std::move(output_file);
  }
  return line;
}

std::string helpText() {
  return std::string(kUsage) + std::string(platform::manualReference()) + "\n";
}

std::string versionText() {
  return "voltally " + std::string(kVersionText) + " (" + std::string(kDateText) + ")\n";
}

int runCheck(platform::StandardOutput& output, platform::FileSystem& files) {
  const CheckOutcome outcome = checkBoard(files);
  const int status = writeAnswer(output, outcome.text);
  // The findings are written before the status is formed. A failed write and a found problem both
  // give 1; only a written answer with no problems gives 0.
  return status != 0 || outcome.problems > 0 ? 1 : 0;
}

int writeAnswer(platform::StandardOutput& output, std::string_view answer) {
  platform::WriteOutcome outcome = output.writeBytes(answer);
  if (outcome.kind == platform::WriteOutcome::Kind::kWritten) return 0;
  // Told through the diagnostic channel, as standard output is what just failed.
  output.writeDiagnostic("voltally: standard output could not be written: " +
                         std::string(outcome.reason));
  return 1;
}

}  // namespace voltally
