// voltally: writes the statistics report of a board's file directories to
// standard output or, with --output, into a file; or checks the board
// (--check). main() only wires the real platform to the command line's
// choice.
#include <algorithm>
#include <cstdlib>
#include <exception>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host.h"
#include "platform/interrupts.h"
#include "platform/text_output.h"
#include "run/command_line.h"
#include "run/report_run.h"

namespace {

constexpr std::string_view kOutOfMemory = "voltally: out of memory";

// The line for an exception that reached the runtime's terminate, made with
// no allocation: memory may be what is missing.
std::string_view whyTerminated() noexcept {
  if (std::current_exception() != nullptr) {
    try {
      throw;
    } catch (const std::bad_alloc&) {
      return kOutOfMemory;
    } catch (const std::exception& error) {
      static char line[256];
      constexpr std::string_view kPrefix = "voltally: internal error: ";
      const std::string_view what = error.what();
      const std::size_t length = std::min(what.size(), sizeof line - kPrefix.size());
      std::copy(kPrefix.begin(), kPrefix.end(), line);
      std::copy_n(what.begin(), length, line + kPrefix.size());
      return std::string_view(line, kPrefix.size() + length);
    } catch (...) {
      return "voltally: internal error: an exception of no known kind";
    }
  }
  // With no exception, the runtime could not make one: only a shortage of
  // memory does that, one that a block of the same size still meets.
  constexpr std::size_t kExceptionSize = 256;
  void* const probe = std::malloc(kExceptionSize);
  if (probe == nullptr) return kOutOfMemory;
  std::free(probe);
  return "voltally: internal error: terminate called without an active exception";
}

// The runtime ends the run: an exception that no one catches, or one that it
// cannot throw at all, as when memory ran out before it had its spare pool
// for them. The terminal is given back first, and the run ends as any other
// that memory failed, leaving no new file of --output behind.
[[noreturn]] void onTerminate() noexcept {
  voltally::platform::tidyUpBeforeTheEnd();
  voltally::platform::hostStandardOutput().writeDiagnostic(whyTerminated());
  std::_Exit(1);
}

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
  std::set_terminate(onTerminate);
  voltally::platform::prepareHost();
  voltally::platform::StandardOutput& output = voltally::platform::hostStandardOutput();
  // The run itself takes a failed allocation as its "Out of memory"; only
  // what it needs before it starts, and the lines after it, can fail here.
  try {
    return run(output, argc, argv);
  } catch (const std::bad_alloc&) {
    output.writeDiagnostic(kOutOfMemory);
    return 1;
  }
}
