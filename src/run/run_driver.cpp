#include "run/run_driver.h"

#include <string>

#include "input/input_channels.h"
#include "platform/keyboard.h"
#include "report/console_writer.h"

namespace voltally {

RunDriver::RunDriver(ConsoleWriter& console, InputChannels& channels, platform::Keyboard& keyboard)
    : console_(console), channels_(channels), keyboard_(keyboard), report_(console) {}

int RunDriver::run() {
  if (std::optional<UnhandledSignal> unhandled = loop_.run(*this)) writeUnhandled(*unhandled);
  channels_.closeAll();
  return console_.endRun();
}

std::optional<Step> RunDriver::perform(Step step) {
  switch (step) {
    case Step::kOpening:
      return writeOpening();
    case Step::kOpenConfiguration:
    case Step::kReadConfiguration:
    case Step::kReadDirectoryList:
    case Step::kNextDirectory:
    case Step::kExclusionTest:
    case Step::kScanDirectory:
      return Step::kClosing;
    case Step::kClosing:
      report_.writeClosing();
      return std::nullopt;
  }
  return std::nullopt;
}

HandlerOutcome RunDriver::enter(StageHandler, const RunError&) {
  return HandlerOutcome::goToClosing();
}

Step RunDriver::writeOpening() {
  console_.clearScreen();
  report_.writeBanner(state_.version, state_.date);
  report_.writeColumnHeader();
  report_.writeRuleLine();
  state_.record_count = 0;
  return Step::kOpenConfiguration;
}

// The message and where it arose, on a line of its own; then, when someone
// sits at the console, a wait for a key so the message can be read.
void RunDriver::writeUnhandled(const UnhandledSignal& unhandled) {
  console_.lineEndFinal();
  std::string line(unhandled.signal.message());
  line += " in module VOLTALLY at step ";
  line += std::to_string(stepNumber(unhandled.step));
  console_.writeFinal(line);
  console_.lineEndFinal();
  channels_.closeAll();
  if (keyboard_.isConsole() && !console_.redirected()) {
    console_.lineEndFinal();
    console_.writeFinal("Hit any key to return to system");
    keyboard_.waitForKey();
    console_.lineEndFinal();
  }
}

}  // namespace voltally
