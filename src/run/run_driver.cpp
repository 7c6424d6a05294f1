#include "run/run_driver.h"

#include <new>
#include <string_view>

#include "input/input_channels.h"
#include "platform/keyboard.h"
#include "report/console_writer.h"
#include "report/report_text.h"
#include "tally/configuration_stage.h"
#include "tally/directory_list_stage.h"
#include "tally/directory_stage.h"

namespace voltally {

RunDriver::RunDriver(ConsoleWriter& console, InputChannels& channels, platform::Keyboard& keyboard)
    : console_(console), channels_(channels), keyboard_(keyboard), report_(console) {}

int RunDriver::run() {
  if (std::optional<UnhandledSignal> unhandled = loop_.run(*this)) {
    try {
      noteEndedEarly(state_, unhandled->signal, unhandled->step);
    } catch (const std::bad_alloc&) {
      console_.noteOutOfMemory();
    }
    writeUnhandled(*unhandled);
  }
  channels_.closeAll();
  // The report took the shortage as it takes any signal, and may show it
  // only as a missing file or a line of zeros: it is no report to trust.
  if (loop_.memoryRanOut()) console_.noteOutOfMemory();
  return console_.endRun();
}

StepOutcome RunDriver::perform(Step step) {
  switch (step) {
    case Step::kOpening:
      return writeOpening();
    case Step::kOpenConfiguration:
      openConfiguration(channels_);
      return Step::kReadConfiguration;
    case Step::kReadConfiguration:
      readConfiguration(channels_, state_);
      // Not reached: the items end only by a signal, normally the end of the
      // file, which onConfigurationEnd takes and resumes with the next step.
      return Step::kReadDirectoryList;
    case Step::kReadDirectoryList:
      closeConfiguration(channels_);
      readDirectoryList(channels_, state_);
      return Step::kNextDirectory;
    case Step::kNextDirectory:
      return nextDirectory(state_);
    case Step::kExclusionTest:
      return testExclusion(state_);
    case Step::kScanDirectory:
      // Ends only by a signal: the end of the file comes back as one, for
      // onDirectoryEnd to take as it takes any other.
      return StepOutcome::signal(scanDirectory(channels_, state_));
    case Step::kClosing:
      report_.writeClosing();
      return std::nullopt;
  }
  return std::nullopt;
}

HandlerOutcome RunDriver::enter(StageHandler handler, const RunError& signal) {
  switch (handler) {
    case StageHandler::kOnConfigurationMissing:
      return onConfigurationMissing(report_, state_, signal);
    case StageHandler::kOnConfigurationEnd:
      return onConfigurationEnd(state_, signal);
    case StageHandler::kOnDirectoryListMissing:
      return onDirectoryListMissing(report_, state_, signal);
    case StageHandler::kOnDirectoryEnd:
      return onDirectoryEnd(channels_, report_, state_, signal);
    case StageHandler::kNone:
      break;
  }
  return HandlerOutcome::goToClosing();  // unreachable: the loop enters no kNone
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
// sits at the console, a wait for a key so the message can be read. Written
// in pieces, as running out of memory may be what ended the run.
void RunDriver::writeUnhandled(const UnhandledSignal& unhandled) {
  console_.lineEndFinal();
  console_.writeFinal(unhandled.signal.message());
  console_.writeFinal(kUnhandledLocationText);
  const char step_digit = static_cast<char>('0' + stepNumber(unhandled.step));
  console_.writeFinal(std::string_view(&step_digit, 1));
  console_.lineEndFinal();
  channels_.closeAll();
  if (keyboard_.isConsole() && !console_.redirected()) {
    console_.lineEndFinal();
    console_.writeFinal(kKeyPromptText);
    keyboard_.waitForKey();
    console_.lineEndFinal();
  }
}

}  // namespace voltally
