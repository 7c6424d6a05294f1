// voltally: writes the statistics report of a board's file directories to
// standard output. main() only wires the real platform to the run driver.
#include <memory>
#include <string_view>
#include <vector>

#include "input/input_channels.h"
#include "platform/file_system_posix.h"
#include "platform/interrupts.h"
#include "platform/keyboard_posix.h"
#include "platform/standard_output_posix.h"
#include "platform/terminal_posix.h"
#include "report/console_writer.h"
#include "run/command_line.h"
#include "run/run_driver.h"

int main(int argc, char** argv) {
  using namespace voltally;
  platform::PosixStandardOutput output;
  const std::vector<std::string_view> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  if (std::optional<std::string> answer = commandLineAnswer(arguments)) {
    return writeAnswer(output, *answer);
  }
  platform::installInterruptHandlers();
  platform::addInterruptRestorer(&platform::PosixFileSystem::restoreTerminalModes);
  std::unique_ptr<platform::Terminal> terminal = platform::openDisplayTerminal(output.isConsole());
  platform::PosixKeyboard keyboard;
  platform::PosixFileSystem files;
  InputChannels channels(files);
  ConsoleWriter console(output, terminal.get());
  RunDriver driver(console, channels, keyboard);
  return driver.run();
}
