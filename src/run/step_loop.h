// StepLoop runs the steps of a run in order and routes every RunError to the
// current stage handler. It is the one place that catches RunError. The run
// driver supplies the steps and handlers through Stages; tests supply their
// own.
#pragma once

#include <optional>

#include "tally/step.h"
#include "text/run_error.h"

namespace voltally {

class Stages {
 public:
  virtual ~Stages() = default;
  // Performs a step; returns the next one, or nothing once the run is over.
  virtual std::optional<Step> perform(Step step) = 0;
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
  // Makes `handler` current; it stays current until another is installed.
  void install(StageHandler handler) { current_ = handler; }
  StageHandler current() const { return current_; }
  // Yes from a handler's entry until it resumes; a handler that goes on to
  // the closing step stays running to the end of the run.
  bool handlerRunning() const { return handler_running_; }

  // Called by the step being performed: `signal` is raised as the step
  // returns, without unwinding, and routed as a thrown one would be; what
  // the step returns is passed over. The usual end of a scan comes so.
  void carry(const RunError& signal) { carried_ = signal; }

  // Runs from the opening step to the end. A signal raised while no handler
  // is current, or while one is running, ends the loop at once and is returned.
  std::optional<UnhandledSignal> run(Stages& stages);

 private:
  StageHandler current_ = StageHandler::kNone;
  bool handler_running_ = false;
  std::optional<RunError> carried_;
};

}  // namespace voltally
