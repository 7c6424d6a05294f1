// StepLoop runs the steps of a run in order and routes every RunError to the
// stage handler of the step it arose in: the one place of the report run
// that catches RunError (run_error.h names the others); a failed allocation
// is caught with it and routed as "Out of memory". The run driver supplies
// the steps and handlers through Stages; tests supply their own.
#pragma once

#include <optional>

#include "tally/step.h"
#include "text/run_error.h"

namespace voltally {

class Stages {
 public:
  virtual ~Stages() = default;
  // Performs a step: what it leads to.
  virtual StepOutcome perform(Step step) = 0;
  // Enters a handler with the signal that was raised.
  virtual HandlerOutcome enter(StageHandler handler, const RunError& signal) = 0;
};

// A signal that no handler could take, and the step it arose in.
struct UnhandledSignal {
  RunError signal;
  Step step;
};

class StepLoop {
 public:
  // The handler of the step being performed (handlerDuring); kNone before
  // the run and after it.
  StageHandler current() const { return current_; }
  // Yes from a handler's entry until it resumes; a handler that goes on to
  // the closing step stays running to the end of the run.
  bool handlerRunning() const { return handler_running_; }

  // Whether memory ran out during the run: a signal of code 7 or 14 was
  // routed, however the run took it.
  bool memoryRanOut() const { return memory_ran_out_; }

  // Runs from the opening step to the end. A signal raised while the step
  // has no handler, or while a handler is running, ends the loop at once and
  // is returned.
  std::optional<UnhandledSignal> run(Stages& stages);

 private:
  std::optional<Step> route(Stages& stages, Step step, const RunError& signal);

  StageHandler current_ = StageHandler::kNone;
  bool handler_running_ = false;
  std::optional<UnhandledSignal> unhandled_;
  bool memory_ran_out_ = false;
};

}  // namespace voltally
