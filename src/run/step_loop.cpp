#include "run/step_loop.h"

namespace voltally {

std::optional<UnhandledSignal> StepLoop::run(Stages& stages) {
  std::optional<Step> step = Step::kOpening;
  while (step) {
    std::optional<Step> next;
    try {
      next = stages.perform(*step);
    } catch (const RunError& signal) {
      carried_ = signal;
    }
    if (carried_) {
      const RunError signal = *carried_;
      carried_.reset();
      if (current_ == StageHandler::kNone || handler_running_)
        return UnhandledSignal{signal, *step};
      handler_running_ = true;
      HandlerOutcome outcome = HandlerOutcome::goToClosing();
      try {
        outcome = stages.enter(current_, signal);
      } catch (const RunError& inner) {
        return UnhandledSignal{inner, *step};
      }
      if (outcome.resumes) handler_running_ = false;
      next = outcome.step;
    }
    step = next;
  }
  return std::nullopt;
}

}  // namespace voltally
