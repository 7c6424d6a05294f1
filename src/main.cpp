// voltally: writes the statistics report of a board's file directories to
// standard output or, with --output, into a file; or checks the board
// (--check). main() only wires the real platform to the command line's
// choice.
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host.h"
#include "platform/text_output.h"
#include "run/command_line.h"
#include "run/report_run.h"

namespace {

int reportAsAsked(voltally::platform::StandardOutput& output, const voltally::CommandLine& line) {
  using namespace voltally;
  const std::unique_ptr<platform::Keyboard> keyboard = platform::hostKeyboard();
  const std::unique_ptr<platform::FileSystem> files = platform::hostFileSystem();
  if (!line.output_file) {
    const std::unique_ptr<platform::Terminal> terminal =
        platform::hostDisplayTerminal(output.isConsole());
    return runReport({output, terminal.get(), *keyboard, *files});
  }
  return runReportInto(*line.output_file, platform::makeReplacementFile,
                       {output, nullptr, *keyboard, *files});
}

int run(voltally::platform::StandardOutput& output, int argc, char** argv) {
  using namespace voltally;
  const std::vector<std::string> typed = platform::commandLineArguments(argc, argv);
  const std::vector<std::string_view> arguments(typed.begin(), typed.end());
  const CommandLine line = parseCommandLine(arguments, platform::slashAsksForHelp());
  switch (line.mode) {
    case CommandLine::Mode::kUsageError:
      output.writeDiagnostic(line.error);
      return kUsageErrorStatus;
    case CommandLine::Mode::kHelp:
      return writeAnswer(output, helpText());
    case CommandLine::Mode::kVersion:
      return writeAnswer(output, versionText());
    case CommandLine::Mode::kCheck:
      return runCheck(*platform::hostTextOutput(), *platform::hostFileSystem());
    case CommandLine::Mode::kReport:
      break;
  }
  return reportAsAsked(output, line);
}

}  // namespace

int main(int argc, char** argv) {
  voltally::platform::prepareHost();
  voltally::platform::StandardOutput& output = voltally::platform::hostStandardOutput();
  // The run itself takes a failed allocation as its "Out of memory"; only
  // what it needs before it starts, and the lines after it, can fail here.
  try {
    return run(output, argc, argv);
  } catch (const std::bad_alloc&) {
    output.writeDiagnostic("voltally: out of memory");
    return 1;
  }
}
