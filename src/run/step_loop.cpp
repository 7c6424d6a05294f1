/*
 * Drives a run as a chain of steps: each performed step yields the next one or a signal, and a
 * signal goes through route, which picks the step to go on with. A thrown RunError, a returned one
 * and a failed allocation meet in one variable, so they are routed alike. An empty next step ends
 * the loop, after an ordinary close and an unhandled signal alike.
 */
#include "run/step_loop.h"

#include <new>

namespace voltally {

std::optional<UnhandledSignal> StepLoop::run(Stages& stages) {
  std::optional<Step> step = Step::kOpening;
  unhandled_.reset();
  while (step) {
    current_ = handlerDuring(*step);
    std::optional<Step> next;
    std::optional<RunError> signal;
    try {
      const StepOutcome outcome = stages.perform(*step);
      next = outcome.next();
      signal = outcome.raised();
    } catch (const RunError& raised) {
      signal = raised;
    } catch (const std::bad_alloc&) {
      signal = RunError(ErrorCode::kOutOfMemory);
    }
    if (signal) next = route(stages, *step, *signal);
    step = next;
  }
  current_ = StageHandler::kNone;
  return unhandled_;
}

namespace {

bool isOutOfMemory(const RunError& signal) {
  return signal.code() == ErrorCode::kOutOfMemory || signal.code() == ErrorCode::kOutOfStringSpace;
}

}  // namespace

// The next step after `signal`, or nothing once it ends the run unhandled.
std::optional<Step> StepLoop::route(Stages& stages, Step step, const RunError& signal) {
  memory_ran_out_ = memory_ran_out_ || isOutOfMemory(signal);
  if (current_ == StageHandler::kNone || handler_running_) {
    unhandled_ = UnhandledSignal{signal, step};
    return std::nullopt;
  }
  handler_running_ = true;
  HandlerOutcome outcome = HandlerOutcome::goToClosing();
  try {
    outcome = stages.enter(current_, signal);
  } catch (const RunError& inner) {
    memory_ran_out_ = memory_ran_out_ || isOutOfMemory(inner);
    // The handler's own signal is reported, not the one it was entered with; the step stays the
    // one being performed.
    unhandled_ = UnhandledSignal{inner, step};
    return std::nullopt;
  } catch (const std::bad_alloc&) {
    memory_ran_out_ = true;
    unhandled_ = UnhandledSignal{RunError(ErrorCode::kOutOfMemory), step};
    return std::nullopt;
  }
  if (outcome.resumes) handler_running_ = false;
  return outcome.step;
}

}  // namespace voltally
