// The named steps of a run and the stage handlers that signals are routed to.
#pragma once

#include <cstdint>
#include <optional>

#include "text/run_error.h"

namespace voltally {

// The eight steps, in the order of an ordinary run.
enum class Step : std::uint8_t {
  kOpening = 1,        // clear the screen; banner, column header, rule line
  kOpenConfiguration,  // open VOLTALLY.CFG
  kReadConfiguration,  // the list file name and the exclusion entries
  kReadDirectoryList,  // cut the list file into the directory table
  kNextDirectory,      // advance the current index; past the last, close
  kExclusionTest,      // leave the directory out, or scan it
  kScanDirectory,      // count the directory file's entries
  kClosing,            // rule line and "@XFF", then the end of the run
};

inline int stepNumber(Step step) { return static_cast<int>(step); }

enum class StageHandler : std::uint8_t {
  kNone,
  kOnConfigurationMissing,
  kOnConfigurationEnd,
  kOnDirectoryListMissing,
  kOnDirectoryEnd,
};

// The stage handler current while `step` runs, the same whatever ran before.
// The steps between two directories and the closing lines have none: nothing
// in the first raises a signal, and a failure while the closing lines are
// written ends the run as an unhandled one, as it cannot reach a stage whose
// work is done.
constexpr StageHandler handlerDuring(Step step) {
  switch (step) {
    case Step::kOpenConfiguration:
      return StageHandler::kOnConfigurationMissing;
    case Step::kReadConfiguration:
      return StageHandler::kOnConfigurationEnd;
    case Step::kReadDirectoryList:
      return StageHandler::kOnDirectoryListMissing;
    case Step::kScanDirectory:
      return StageHandler::kOnDirectoryEnd;
    case Step::kOpening:
    case Step::kNextDirectory:
    case Step::kExclusionTest:
    case Step::kClosing:
      break;
  }
  return StageHandler::kNone;
}

// What a step that returns leads to: the next step; nothing, once the run is
// over; or a signal, routed as a raised one is but without unwinding, as the
// usual end of a directory's scan comes.
class StepOutcome {
 public:
  StepOutcome(Step next) : next_(next) {}  // NOLINT(google-explicit-constructor)
  StepOutcome(std::nullopt_t) {}           // NOLINT(google-explicit-constructor)
  static StepOutcome signal(const RunError& raised) {
    StepOutcome outcome(std::nullopt);
    outcome.raised_ = raised;
    return outcome;
  }

  const std::optional<Step>& next() const { return next_; }
  const std::optional<RunError>& raised() const { return raised_; }

 private:
  std::optional<Step> next_;
  std::optional<RunError> raised_;
};

// How a stage handler ends: it resumes at a named step (the signal is
// forgotten), or it goes on to the closing step without resuming.
struct HandlerOutcome {
  static HandlerOutcome resumeAt(Step step) { return {true, step}; }
  static HandlerOutcome goToClosing() { return {false, Step::kClosing}; }

  bool resumes;
  Step step;
};

}  // namespace voltally
