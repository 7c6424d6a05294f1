/*
 * Checks the loop's order of steps, its choice of handler and its treatment of signals against
 * scripted stages. A test fills in functions for the steps and handlers it cares about, runs the
 * loop and compares the trace, where a digit is a step performed and [hN] a handler entered with
 * signal number N. Steps without a script lead to the step numbered one higher, so an untouched
 * run reads 12345678. The lambdas capture locals and the loop by reference, to look at its state
 * in the middle of a run.
 */
#include "run/step_loop.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <new>
#include <string>

namespace voltally {
namespace {

// Steps and handlers that a test writes: each step appends its number to the
// trace and may raise a signal; each handler appends its signal's number.
class ScriptedStages : public Stages {
 public:
  // Run for their side effects, which may be a throw; a step with no entry here just goes on.
  std::map<Step, std::function<void()>> steps;
  // A step whose outcome is a signal, as a scan's end comes.
  std::map<Step, std::function<std::optional<RunError>()>> signalling;
  // A handler entered without an entry here makes at() throw std::out_of_range, which the loop
  // does not catch, so an unexpected entry fails the test.
  std::map<StageHandler, std::function<HandlerOutcome(const RunError&)>> handlers;
  std::string trace;

  StepOutcome perform(Step step) override {
    // Written before the script runs, so a step that raises still shows in the trace.
    trace += std::to_string(stepNumber(step));
    if (auto it = steps.find(step); it != steps.end()) it->second();
    if (auto it = signalling.find(step); it != signalling.end()) {
      if (const std::optional<RunError> signal = it->second()) return StepOutcome::signal(*signal);
    }
    // An empty outcome carries neither a next step nor a signal, which ends the loop.
    if (step == Step::kClosing) return std::nullopt;
    return static_cast<Step>(stepNumber(step) + 1);
  }

  HandlerOutcome enter(StageHandler handler, const RunError& signal) override {
    trace += "[h" + std::to_string(signal.number()) + "]";
    return handlers.at(handler)(signal);
  }
};

// Being noreturn, it can end a lambda that has to return a HandlerOutcome without a return
// statement.
[[noreturn]] void raise(ErrorCode code) { throw RunError(code); }

HandlerOutcome resumeAtNextDirectory(const RunError&) {
  return HandlerOutcome::resumeAt(Step::kNextDirectory);
}

TEST(StepLoopTest, EachStepHasItsOwnHandler) {
  struct Row {
    Step step;
    StageHandler handler;
  };
  // clang-format off
  const Row kRows[] = {
      {Step::kOpening,           StageHandler::kNone},
      {Step::kOpenConfiguration, StageHandler::kOnConfigurationMissing},
      {Step::kReadConfiguration, StageHandler::kOnConfigurationEnd},
      {Step::kReadDirectoryList, StageHandler::kOnDirectoryListMissing},
      {Step::kNextDirectory,     StageHandler::kNone},
      {Step::kExclusionTest,     StageHandler::kNone},
      {Step::kScanDirectory,     StageHandler::kOnDirectoryEnd},
      {Step::kClosing,           StageHandler::kNone},
  };
  // clang-format on
  for (const Row& row : kRows) {
    SCOPED_TRACE(stepNumber(row.step));
    // The loop makes it current while the step runs, whatever ran before.
    StepLoop loop;
    ScriptedStages stages;
    StageHandler seen = StageHandler::kNone;
    // Read from inside the step, since run sets the current handler back to kNone before it
    // returns.
    stages.steps[row.step] = [&] { seen = loop.current(); };
    loop.run(stages);
    EXPECT_EQ(seen, row.handler);
  }
}

TEST(StepLoopTest, OrdinaryRunPerformsEveryStep) {
  StepLoop loop;
  ScriptedStages stages;
  EXPECT_FALSE(loop.run(stages).has_value());
  EXPECT_EQ(stages.trace, "12345678");
  EXPECT_EQ(loop.current(), StageHandler::kNone);
}

TEST(StepLoopTest, HandlerResumesAtANamedStep) {
  StepLoop loop;
  ScriptedStages stages;
  // Shows that the handler's step replaces the failed one: step 3 is not tried again.
  int reads = 0;
  stages.steps[Step::kReadConfiguration] = [&] {
    ++reads;
    raise(ErrorCode::kInputPastEndOfFile);
  };
  stages.handlers[StageHandler::kOnConfigurationEnd] = [&](const RunError&) {
    // The flag is set before the handler is entered and cleared only once its outcome resumes, so
    // it reads true here and false after the run.
    EXPECT_TRUE(loop.handlerRunning());
    return HandlerOutcome::resumeAt(Step::kReadDirectoryList);
  };
  EXPECT_FALSE(loop.run(stages).has_value());
  EXPECT_EQ(stages.trace, "123[h62]45678");
  EXPECT_EQ(reads, 1);
  EXPECT_FALSE(loop.handlerRunning());
}

TEST(StepLoopTest, HandlerCanRunAgainAfterResuming) {
  StepLoop loop;
  ScriptedStages stages;
  int scans = 0;
  stages.steps[Step::kScanDirectory] = [&] {
    // The first two scans raise and the third passes. Each signal resumes at step 5, so 567
    // appears three times, twice followed by [h53]; the second entry works only because resuming
    // cleared the running flag.
    if (++scans < 3) raise(ErrorCode::kFileNotFound);
  };
  stages.handlers[StageHandler::kOnDirectoryEnd] = resumeAtNextDirectory;
  EXPECT_FALSE(loop.run(stages).has_value());
  EXPECT_EQ(stages.trace, "1234567[h53]567[h53]5678");
}

TEST(StepLoopTest, GoingToClosingLeavesTheHandlerRunning) {
  StepLoop loop;
  ScriptedStages stages;
  stages.steps[Step::kOpenConfiguration] = [] { raise(ErrorCode::kFileNotFound); };
  stages.handlers[StageHandler::kOnConfigurationMissing] = [](const RunError&) {
    return HandlerOutcome::goToClosing();
  };
  // Going to closing is no unhandled signal: steps 3 to 7 are skipped, step 8 runs and nothing is
  // returned.
  EXPECT_FALSE(loop.run(stages).has_value());
  EXPECT_EQ(stages.trace, "12[h53]8");
  EXPECT_TRUE(loop.handlerRunning());
}

// A device that fails under the closing lines must not reach the handler of
// the last directory, whose work is done.
TEST(StepLoopTest, SignalInTheClosingLinesIsUnhandled) {
  StepLoop loop;
  ScriptedStages stages;
  stages.steps[Step::kScanDirectory] = [] { raise(ErrorCode::kInputPastEndOfFile); };
  stages.steps[Step::kClosing] = [] { raise(ErrorCode::kDeviceFault); };
  // The last directory's line is written; the run resumes towards the end.
  stages.handlers[StageHandler::kOnDirectoryEnd] = [](const RunError&) {
    return HandlerOutcome::resumeAt(Step::kClosing);
  };
  // The first signal was handled and resumed, so no handler is running when step 8 raises; it goes
  // unhandled because closing has no handler. That is why the trace has one [h62] and nothing
  // after the 8.
  std::optional<UnhandledSignal> unhandled = loop.run(stages);
  ASSERT_TRUE(unhandled.has_value());
  EXPECT_EQ(unhandled->signal.code(), ErrorCode::kDeviceFault);
  EXPECT_EQ(unhandled->step, Step::kClosing);
  EXPECT_EQ(stages.trace, "1234567[h62]8");
}

TEST(StepLoopTest, SignalInsideAHandlerIsUnhandled) {
  StepLoop loop;
  ScriptedStages stages;
  stages.steps[Step::kScanDirectory] = [] { raise(ErrorCode::kInputPastEndOfFile); };
  stages.handlers[StageHandler::kOnDirectoryEnd] = [](const RunError&) -> HandlerOutcome {
    raise(ErrorCode::kTypeMismatch);
  };
  std::optional<UnhandledSignal> unhandled = loop.run(stages);
  ASSERT_TRUE(unhandled.has_value());
  // The signal returned is the one raised in the handler, while the step is the scan that led to
  // it. The trace stops at the handler: closing is not performed.
  EXPECT_EQ(unhandled->signal.code(), ErrorCode::kTypeMismatch);
  EXPECT_EQ(unhandled->step, Step::kScanDirectory);
  EXPECT_EQ(stages.trace, "1234567[h62]");
}

// A signal carried is routed as one raised, the step's next step passed over.
TEST(StepLoopTest, ASignalReturnedIsRoutedAsARaisedOne) {
  StepLoop loop;
  ScriptedStages stages;
  int scans = 0;
  stages.signalling[Step::kScanDirectory] = [&]() -> std::optional<RunError> {
    // Two scans return the signal and the third returns nothing, so perform falls through to the
    // ordinary next step, 8.
    if (++scans < 3) return RunError(ErrorCode::kInputPastEndOfFile);
    return std::nullopt;
  };
  stages.handlers[StageHandler::kOnDirectoryEnd] = [&](const RunError&) {
    EXPECT_TRUE(loop.handlerRunning());
    return HandlerOutcome::resumeAt(Step::kNextDirectory);
  };
  EXPECT_FALSE(loop.run(stages).has_value());
  EXPECT_EQ(stages.trace, "1234567[h62]567[h62]5678");
  EXPECT_FALSE(loop.handlerRunning());

  // A returned signal also ends the run when its step has no handler, as the opening step has
  // none.
  StepLoop unhandled_loop;
  ScriptedStages unhandled_stages;
  unhandled_stages.signalling[Step::kOpening] = []() -> std::optional<RunError> {
    return RunError(ErrorCode::kInputPastEndOfFile);
  };
  std::optional<UnhandledSignal> unhandled = unhandled_loop.run(unhandled_stages);
  ASSERT_TRUE(unhandled.has_value());
  EXPECT_EQ(unhandled->signal.code(), ErrorCode::kInputPastEndOfFile);
  EXPECT_EQ(unhandled->step, Step::kOpening);
  EXPECT_EQ(unhandled_stages.trace, "1");
}

TEST(StepLoopTest, SignalBeforeAnyHandlerIsUnhandled) {
  StepLoop loop;
  ScriptedStages stages;
  stages.steps[Step::kOpening] = [] { raise(ErrorCode::kDeviceIoError); };
  std::optional<UnhandledSignal> unhandled = loop.run(stages);
  ASSERT_TRUE(unhandled.has_value());
  EXPECT_EQ(unhandled->signal.code(), ErrorCode::kDeviceIoError);
  EXPECT_EQ(unhandled->step, Step::kOpening);
  // Step 2 never starts, and no handler entry is traced.
  EXPECT_EQ(stages.trace, "1");
}

TEST(StepLoopTest, FailedAllocationIsRoutedAsOutOfMemory) {
  // In a step: to its handler, as code 7.
  StepLoop loop;
  ScriptedStages stages;
  // Thrown as bad_alloc, not RunError, so the loop has to turn it into a signal before a handler
  // can take it; the 7 in the trace is that signal's number.
  stages.steps[Step::kScanDirectory] = [] { throw std::bad_alloc(); };
  stages.handlers[StageHandler::kOnDirectoryEnd] = [](const RunError&) {
    return HandlerOutcome::goToClosing();
  };
  EXPECT_FALSE(loop.run(stages).has_value());
  EXPECT_EQ(stages.trace, "1234567[h7]8");

  // Inside a handler: unhandled.
  StepLoop inner_loop;
  ScriptedStages inner;
  inner.steps[Step::kOpenConfiguration] = [] { raise(ErrorCode::kFileNotFound); };
  inner.handlers[StageHandler::kOnConfigurationMissing] = [](const RunError&) -> HandlerOutcome {
    throw std::bad_alloc();
  };
  // The handler was entered for a missing file, yet the run reports the allocation that failed
  // inside it.
  std::optional<UnhandledSignal> unhandled = inner_loop.run(inner);
  ASSERT_TRUE(unhandled.has_value());
  EXPECT_EQ(unhandled->signal.code(), ErrorCode::kOutOfMemory);
  EXPECT_EQ(unhandled->step, Step::kOpenConfiguration);
}

}  // namespace
}  // namespace voltally
