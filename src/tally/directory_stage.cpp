/*
 * Walks the directory table one record at a time, passing over excluded records and turning each
 * kept listing into subtotals and a report line. The steps share their place through current_index
 * and return the step that follows. A scan ends in a signal even when it succeeds; onDirectoryEnd
 * takes that signal, writes the line, clears the subtotals and leads back to the advance.
 */
#include "tally/directory_stage.h"

#include "input/input_channels.h"
#include "report/report_writer.h"
#include "tally/board_format.h"
#include "tally/exclusion_rule.h"
#include "text/byte_scan.h"
#include "text/text_functions.h"

namespace voltally {
namespace {

const scan::ExtensionSet kCountedKeys{
    kCountedExtensions[0], kCountedExtensions[1], kCountedExtensions[2], kCountedExtensions[3],
    kCountedExtensions[4], kCountedExtensions[5], kCountedExtensions[6], kCountedExtensions[7]};

}  // namespace

bool countsAsFileEntry(std::string_view line) { return kCountedKeys.foundIn(line); }

Step nextDirectory(RunState& state) {
  // The index starts at 0, so the first call selects record 1; with 3 records the fourth call
  // makes it 4 and leads to the closing.
  ++state.current_index;
  return state.record_count < state.current_index ? Step::kClosing : Step::kExclusionTest;
}

Step testExclusion(const RunState& state) {
  const DirectoryRecord& record = state.directories.record(state.current_index);
  return isExcluded(record.file_name, state.exclusions, state.item_count) ? Step::kNextDirectory
                                                                          : Step::kScanDirectory;
}

void openDirectoryFile(InputChannels& channels, const RunState& state) {
  const DirectoryRecord& record = state.directories.record(state.current_index);
  channels.openForReading(trimRight(record.file_name), kStageChannel);
  // The host may read the next listing while this one is scanned.
  if (!channels.readsAhead()) return;
  // Applies the same rule as testExclusion, so the name announced is the one opened next; excluded
  // records in between are skipped.
  for (int next = state.current_index + 1; next <= state.record_count; ++next) {
    const DirectoryRecord& following = state.directories.record(next);
    if (!isExcluded(following.file_name, state.exclusions, state.item_count)) {
      channels.expect(trimRight(following.file_name));
      break;
    }
  }
}

RunError scanDirectory(InputChannels& channels, RunState& state) {
  openDirectoryFile(channels, state);
  // The lines that count no file are read and passed over.
  channels.forEachLineHolding(kStageChannel, kCountedKeys,
                              [&state](std::string_view line) { countFileEntry(line, state); });
  // Reached only when the loop returns without raising.
  return RunError(ErrorCode::kInputPastEndOfFile);
}

void noteDirectoryEnd(RunState& state, const RunError& signal, bool opened) {
  if (signal.code() == ErrorCode::kInputPastEndOfFile) return;
  state.problems.push_back({.kind = ProblemKind::kListingNotRead,
                            .code = signal.code(),
                            .record = state.current_index,
                            .files = state.file_subtotal,
                            .bytes = state.byte_subtotal,
                            .opened = opened});
}

HandlerOutcome onDirectoryEnd(InputChannels& channels, ReportWriter& report, RunState& state,
                              const RunError& signal) {
  const DirectoryRecord& record = state.directories.record(state.current_index);
  // Worked out first because it can raise: nothing has then been noted or written.
  const std::int16_t printed_number = printedDirectoryNumber(record.file_name);
  // Asked before the close below, while the channel still tells a failed open from a failed read.
  noteDirectoryEnd(state, signal, channels.isOpen(kStageChannel));
  report.writeDirectoryLine(printed_number, record.description, state.byte_subtotal,
                            state.file_subtotal, state.running_byte_total,
                            state.running_file_total);
  // Must follow both the note and the line, which use the subtotals.
  resetSubtotals(state);
  channels.close(kStageChannel);
  return HandlerOutcome::resumeAt(Step::kNextDirectory);
}

}  // namespace voltally
