// RunDriver is the program's entry: it owns the run state, performs the steps
// of a run in order through a StepLoop, enters the stage handlers, and ends
// the run, also when a signal finds no handler. main() wires it to the real
// platform; tests wire it to the memory stand-ins.
#pragma once

#include <optional>

#include "report/report_writer.h"
#include "run/step_loop.h"
#include "tally/run_state.h"

namespace voltally {

class ConsoleWriter;
class InputChannels;

namespace platform {
class Keyboard;
}

class RunDriver : private Stages {
 public:
  RunDriver(ConsoleWriter& console, InputChannels& channels, platform::Keyboard& keyboard);

  // Performs the run; returns the exit status (see ConsoleWriter::endRun).
  int run();

  const RunState& state() const { return state_; }

 private:
  StepOutcome perform(Step step) override;
  HandlerOutcome enter(StageHandler handler, const RunError& signal) override;

  Step writeOpening();
  void writeUnhandled(const UnhandledSignal& unhandled);

  ConsoleWriter& console_;
  InputChannels& channels_;
  platform::Keyboard& keyboard_;
  ReportWriter report_;
  StepLoop loop_;
  RunState state_;
};

}  // namespace voltally
