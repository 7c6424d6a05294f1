#include "run/step_loop.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>

namespace voltally {
namespace {

// Steps and handlers that a test writes: each step appends its number to the
// trace and may install a handler or raise a signal.
class ScriptedStages : public Stages {
 public:
  explicit ScriptedStages(StepLoop& loop) : loop_(loop) {}

  std::map<Step, std::function<void()>> steps;
  std::map<StageHandler, std::function<HandlerOutcome(const RunError&)>> handlers;
  std::string trace;

  std::optional<Step> perform(Step step) override {
    trace += std::to_string(stepNumber(step));
    if (auto it = steps.find(step); it != steps.end()) it->second();
    if (step == Step::kClosing) return std::nullopt;
    return static_cast<Step>(stepNumber(step) + 1);
  }

  HandlerOutcome enter(StageHandler handler, const RunError& signal) override {
    trace += "[h" + std::to_string(signal.number()) + "]";
    return handlers.at(handler)(signal);
  }

  void install(StageHandler handler) { loop_.install(handler); }

 private:
  StepLoop& loop_;
};

[[noreturn]] void raise(ErrorCode code) { throw RunError(code); }

TEST(StepLoopTest, OrdinaryRunPerformsEveryStep) {
  StepLoop loop;
  ScriptedStages stages(loop);
  EXPECT_FALSE(loop.run(stages).has_value());
  EXPECT_EQ(stages.trace, "12345678");
}

TEST(StepLoopTest, HandlerResumesAtANamedStep) {
  StepLoop loop;
  ScriptedStages stages(loop);
  int reads = 0;
  stages.steps[Step::kReadConfiguration] = [&] {
    stages.install(StageHandler::kOnConfigurationEnd);
    ++reads;
    raise(ErrorCode::kInputPastEndOfFile);
  };
  stages.handlers[StageHandler::kOnConfigurationEnd] = [&](const RunError&) {
    EXPECT_TRUE(loop.handlerRunning());
    return HandlerOutcome::resumeAt(Step::kReadDirectoryList);
  };
  EXPECT_FALSE(loop.run(stages).has_value());
  EXPECT_EQ(stages.trace, "123[h62]45678");
  EXPECT_EQ(reads, 1);
  EXPECT_FALSE(loop.handlerRunning());
  // Resuming does not remove the handler.
  EXPECT_EQ(loop.current(), StageHandler::kOnConfigurationEnd);
}

TEST(StepLoopTest, HandlerCanRunAgainAfterResuming) {
  StepLoop loop;
  ScriptedStages stages(loop);
  int scans = 0;
  stages.steps[Step::kScanDirectory] = [&] {
    stages.install(StageHandler::kOnDirectoryEnd);
    if (++scans < 3) raise(ErrorCode::kFileNotFound);
  };
  stages.handlers[StageHandler::kOnDirectoryEnd] = [](const RunError&) {
    return HandlerOutcome::resumeAt(Step::kNextDirectory);
  };
  EXPECT_FALSE(loop.run(stages).has_value());
  EXPECT_EQ(stages.trace, "1234567[h53]567[h53]5678");
}

TEST(StepLoopTest, GoingToClosingLeavesTheHandlerRunning) {
  StepLoop loop;
  ScriptedStages stages(loop);
  stages.steps[Step::kOpenConfiguration] = [&] {
    stages.install(StageHandler::kOnConfigurationMissing);
    raise(ErrorCode::kFileNotFound);
  };
  stages.handlers[StageHandler::kOnConfigurationMissing] = [](const RunError&) {
    return HandlerOutcome::goToClosing();
  };
  EXPECT_FALSE(loop.run(stages).has_value());
  EXPECT_EQ(stages.trace, "12[h53]8");
  EXPECT_TRUE(loop.handlerRunning());
}

TEST(StepLoopTest, SignalAfterGoingToClosingIsUnhandled) {
  StepLoop loop;
  ScriptedStages stages(loop);
  stages.steps[Step::kOpenConfiguration] = [&] {
    stages.install(StageHandler::kOnConfigurationMissing);
    raise(ErrorCode::kFileNotFound);
  };
  stages.steps[Step::kClosing] = [] { raise(ErrorCode::kDeviceFault); };
  stages.handlers[StageHandler::kOnConfigurationMissing] = [](const RunError&) {
    return HandlerOutcome::goToClosing();
  };
  std::optional<UnhandledSignal> unhandled = loop.run(stages);
  ASSERT_TRUE(unhandled.has_value());
  EXPECT_EQ(unhandled->signal.code(), ErrorCode::kDeviceFault);
  EXPECT_EQ(unhandled->step, Step::kClosing);
  EXPECT_EQ(stages.trace, "12[h53]8");
}

TEST(StepLoopTest, SignalInsideAHandlerIsUnhandled) {
  StepLoop loop;
  ScriptedStages stages(loop);
  stages.steps[Step::kScanDirectory] = [&] {
    stages.install(StageHandler::kOnDirectoryEnd);
    raise(ErrorCode::kInputPastEndOfFile);
  };
  stages.handlers[StageHandler::kOnDirectoryEnd] = [](const RunError&) -> HandlerOutcome {
    raise(ErrorCode::kTypeMismatch);
  };
  std::optional<UnhandledSignal> unhandled = loop.run(stages);
  ASSERT_TRUE(unhandled.has_value());
  EXPECT_EQ(unhandled->signal.code(), ErrorCode::kTypeMismatch);
  EXPECT_EQ(unhandled->step, Step::kScanDirectory);
  EXPECT_EQ(stages.trace, "1234567[h62]");
}

// A signal carried is routed as one raised, the step's next step passed over.
TEST(StepLoopTest, ACarriedSignalIsRoutedAsARaisedOne) {
  StepLoop loop;
  ScriptedStages stages(loop);
  int scans = 0;
  stages.steps[Step::kScanDirectory] = [&] {
    stages.install(StageHandler::kOnDirectoryEnd);
    if (++scans < 3) loop.carry(RunError(ErrorCode::kInputPastEndOfFile));
  };
  stages.handlers[StageHandler::kOnDirectoryEnd] = [&](const RunError&) {
    EXPECT_TRUE(loop.handlerRunning());
    return HandlerOutcome::resumeAt(Step::kNextDirectory);
  };
  EXPECT_FALSE(loop.run(stages).has_value());
  EXPECT_EQ(stages.trace, "1234567[h62]567[h62]5678");
  EXPECT_FALSE(loop.handlerRunning());

  StepLoop unhandled_loop;
  ScriptedStages unhandled_stages(unhandled_loop);
  unhandled_stages.steps[Step::kOpening] = [&] {
    unhandled_loop.carry(RunError(ErrorCode::kInputPastEndOfFile));
  };
  std::optional<UnhandledSignal> unhandled = unhandled_loop.run(unhandled_stages);
  ASSERT_TRUE(unhandled.has_value());
  EXPECT_EQ(unhandled->signal.code(), ErrorCode::kInputPastEndOfFile);
  EXPECT_EQ(unhandled->step, Step::kOpening);
  EXPECT_EQ(unhandled_stages.trace, "1");
}

TEST(StepLoopTest, SignalBeforeAnyHandlerIsUnhandled) {
  StepLoop loop;
  ScriptedStages stages(loop);
  stages.steps[Step::kOpening] = [] { raise(ErrorCode::kDeviceIoError); };
  std::optional<UnhandledSignal> unhandled = loop.run(stages);
  ASSERT_TRUE(unhandled.has_value());
  EXPECT_EQ(unhandled->signal.code(), ErrorCode::kDeviceIoError);
  EXPECT_EQ(unhandled->step, Step::kOpening);
  EXPECT_EQ(stages.trace, "1");
}

}  // namespace
}  // namespace voltally
