/*
 * Reads the configuration item by item into the run state: the list file name first, then the
 * exclusion entries. Reading has no ordinary exit; a signal from the channel ends it, and the
 * handlers note what is worth reporting and name the step to go on with. Problems are numbered by
 * items_read, which counts on past kItemsKept, where item_count stops.
 */
#include "tally/configuration_stage.h"

#include "input/input_channels.h"
#include "report/report_writer.h"
#include "tally/board_format.h"

namespace voltally {

void openConfiguration(InputChannels& channels) {
  channels.openForReading(kConfigurationName, kStageChannel);
}

namespace {

void noteProblem(RunState& state, ProblemKind kind) {
  for (const Problem& problem : state.problems) {
    if (problem.kind == kind) return;
  }
  state.problems.push_back({.kind = kind, .item = state.items_read});
}

// The item just read, item number state.items_read.
void noteItem(InputChannels& channels, RunState& state, bool kept, std::string_view item) {
  if (channels.itemRanLinesTogether(kStageChannel)) {
    noteProblem(state, ProblemKind::kConfigurationLinesJoined);
  }
  if (!kept && !item.empty()) noteProblem(state, ProblemKind::kConfigurationItemsIgnored);
}

}  // namespace

void readConfiguration(InputChannels& channels, RunState& state) {
  state.list_file_name = Text(channels.readItem(kStageChannel));
  ++state.items_read;
  noteItem(channels, state, true, state.list_file_name);
  for (;;) {
    // Counted before the read, so the read that fails at the end counts too: a name and two
    // entries leave 3. The twelfth item finds 11 and stays at 11, one past the last entry.
    if (state.item_count < kItemsKept) ++state.item_count;
    const bool kept = state.items_read < kItemsKept;
    const std::string_view item = channels.readItem(kStageChannel);
    state.exclusions.set(state.item_count, item);
    ++state.items_read;
    noteItem(channels, state, kept, item);
  }
}

void closeConfiguration(InputChannels& channels) { channels.release(kStageChannel); }

void noteConfigurationMissing(RunState& state, const RunError& signal) {
  state.problems.push_back({.kind = ProblemKind::kConfigurationMissing, .code = signal.code()});
}

void noteConfigurationEnd(RunState& state, const RunError& signal) {
  if (signal.code() == ErrorCode::kInputPastEndOfFile) return;
  // The failed item was not counted, hence the 1 added: a failure in the second item finds
  // items_read at 1.
  state.problems.push_back({.kind = ProblemKind::kConfigurationCutShort,
                            .code = signal.code(),
                            .item = state.items_read + 1});
}

HandlerOutcome onConfigurationMissing(ReportWriter& report, RunState& state,
                                      const RunError& signal) {
  noteConfigurationMissing(state, signal);
  report.writeConfigurationMissing();
  return HandlerOutcome::goToClosing();
}

HandlerOutcome onConfigurationEnd(RunState& state, const RunError& signal) {
  noteConfigurationEnd(state, signal);
  return HandlerOutcome::resumeAt(Step::kReadDirectoryList);
}

}  // namespace voltally
