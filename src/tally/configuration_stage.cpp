/*
 * Opens, reads and closes the configuration file on the stage channel, and turns its two signals
 * into the next step.
 */
#include "tally/configuration_stage.h"

#include "input/input_channels.h"
#include "report/report_writer.h"

namespace voltally {

void openConfiguration(InputChannels& channels) {
  channels.openForReading("VOLTALLY.CFG", kStageChannel);
}

void readConfiguration(InputChannels& channels, RunState& state) {
  state.list_file_name = Text(channels.readItem(kStageChannel));
  for (;;) {
    // Item 2 is read at count 1 and becomes entry 1. From item 12 on the count stays 11, one past
    // the last entry.
    if (state.item_count < kItemsKept) ++state.item_count;
    state.exclusions.set(state.item_count, channels.readItem(kStageChannel));
  }
}

void closeConfiguration(InputChannels& channels) { channels.release(kStageChannel); }

HandlerOutcome onConfigurationMissing(ReportWriter& report) {
  report.writeConfigurationMissing();
  return HandlerOutcome::goToClosing();
}

HandlerOutcome onConfigurationEnd() { return HandlerOutcome::resumeAt(Step::kReadDirectoryList); }

}  // namespace voltally
