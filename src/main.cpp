// voltally: writes the statistics report of a board's file directories to
// standard output. main() only wires the real platform to the run driver.
#include <memory>

#include "input/input_channels.h"
#include "platform/file_system_posix.h"
#include "platform/interrupts.h"
#include "platform/keyboard_posix.h"
#include "platform/standard_output_posix.h"
#include "platform/terminal_posix.h"
#include "report/console_writer.h"
#include "run/run_driver.h"

int main() {
  using namespace voltally;
  platform::installInterruptHandlers();
  platform::addInterruptRestorer(&platform::PosixFileSystem::restoreTerminalModes);
  platform::PosixStandardOutput output;
  std::unique_ptr<platform::Terminal> terminal = platform::openDisplayTerminal(output.isConsole());
  platform::PosixKeyboard keyboard;
  platform::PosixFileSystem files;
  InputChannels channels(files);
  ConsoleWriter console(output, terminal.get());
  RunDriver driver(console, channels, keyboard);
  return driver.run();
}
