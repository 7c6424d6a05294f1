// voltally: writes the statistics report of a board's file directories to
// standard output, or checks the board (--check). main() only wires the real
// platform to the run driver or the check.
#include <algorithm>
#include <cstdlib>
#include <exception>
#include <memory>
#include <new>
#include <string_view>
#include <vector>

#include "input/input_channels.h"
#include "platform/host.h"
#include "platform/interrupts.h"
#include "platform/text_output.h"
#include "report/console_writer.h"
#include "run/command_line.h"
#include "run/run_driver.h"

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
// that memory failed.
[[noreturn]] void onTerminate() noexcept {
  voltally::platform::giveTerminalsBack();
  voltally::platform::hostStandardOutput().writeDiagnostic(whyTerminated());
  std::_Exit(1);
}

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
  std::set_terminate(onTerminate);
  voltally::platform::prepareHost();
  voltally::platform::StandardOutput& output = voltally::platform::hostStandardOutput();
  // The run itself takes a failed allocation as its "Out of memory"; only
  // what it needs before it starts can fail here.
  try {
    return run(output, argc, argv);
  } catch (const std::bad_alloc&) {
    output.writeDiagnostic(kOutOfMemory);
    return 1;
  }
}
