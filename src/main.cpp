// voltally: writes the statistics report of a board's file directories to
// standard output, or checks the board (--check). main() only wires the real
// platform to the run driver or the check.
#include <memory>
#include <new>
#include <string_view>
#include <vector>

#include "input/input_channels.h"
#include "platform/host.h"
#include "platform/text_output.h"
#include "report/console_writer.h"
#include "run/command_line.h"
#include "run/run_driver.h"

namespace {

int run(voltally::platform::StandardOutput& output, int argc, char** argv) {
  using namespace voltally;
  const std::vector<std::string_view> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  if (std::optional<std::string> answer = commandLineAnswer(arguments)) {
    return writeAnswer(output, *answer);
  }
  if (asksForCheck(arguments)) {
    return runCheck(*platform::hostTextOutput(), *platform::hostFileSystem());
  }
  const std::unique_ptr<platform::Terminal> terminal =
      platform::hostDisplayTerminal(output.isConsole());
  const std::unique_ptr<platform::Keyboard> keyboard = platform::hostKeyboard();
  const std::unique_ptr<platform::FileSystem> files = platform::hostFileSystem();
  InputChannels channels(*files);
  ConsoleWriter console(output, terminal.get());
  RunDriver driver(console, channels, *keyboard);
  return driver.run();
}

}  // namespace

int main(int argc, char** argv) {
  voltally::platform::prepareHost();
  voltally::platform::StandardOutput& output = voltally::platform::hostStandardOutput();
  // The run itself takes a failed allocation as its "Out of memory"; only
  // what it needs before it starts can fail here.
  try {
    return run(output, argc, argv);
  } catch (const std::bad_alloc&) {
    output.writeDiagnostic("voltally: out of memory");
    return 1;
  }
}
