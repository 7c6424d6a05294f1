#include "tally/directory_stage.h"

#include <limits>

#include "input/input_channels.h"
#include "report/report_writer.h"
#include "tally/exclusion_rule.h"
#include "text/byte_scan.h"
#include "text/numeric_value.h"
#include "text/rounding.h"
#include "text/text_functions.h"

namespace voltally {
namespace {

const scan::ExtensionSet kCountedExtensions{".ZIP", ".EXE", ".LZH", ".GIF",
                                            ".ARC", ".COM", ".PAK", ".PCX"};
constexpr std::int16_t kSizeStart = 16;
constexpr std::int16_t kSizeLength = 6;

}  // namespace

bool countsAsFileEntry(std::string_view line) { return kCountedExtensions.foundIn(line); }

Step nextDirectory(RunState& state) {
  ++state.current_index;
  return state.record_count < state.current_index ? Step::kClosing : Step::kExclusionTest;
}

Step testExclusion(const RunState& state) {
  const DirectoryRecord& record = state.directories.record(state.current_index);
  return isExcluded(record.file_name, state.exclusions, state.item_count) ? Step::kNextDirectory
                                                                          : Step::kScanDirectory;
}

RunError scanDirectory(InputChannels& channels, RunState& state) {
  const DirectoryRecord& record = state.directories.record(state.current_index);
  channels.openForReading(trimRight(record.file_name), kStageChannel);
  // The lines that count no file are read and passed over.
  while (const std::optional<std::string_view> line =
             channels.readLineHolding(kStageChannel, kCountedExtensions)) {
    const std::string_view size = midView(*line, kSizeStart, kSizeLength);
    // A size of digits and blanks added in whole numbers, as the sum of
    // doubles rounded would give it.
    std::int64_t plain;
    if (readPlainWholeNumber(size, plain) &&
        state.byte_subtotal + plain <= std::numeric_limits<std::int32_t>::max()) {
      state.byte_subtotal = static_cast<std::int32_t>(state.byte_subtotal + plain);
    } else {
      state.byte_subtotal = roundToLong(state.byte_subtotal + numericValue(size));
    }
    ++state.file_subtotal;
  }
  return RunError(ErrorCode::kInputPastEndOfFile);
}

HandlerOutcome onDirectoryEnd(InputChannels& channels, ReportWriter& report, RunState& state) {
  const DirectoryRecord& record = state.directories.record(state.current_index);
  report.writeDirectoryLine(printedDirectoryNumber(record.file_name), record.description,
                            state.byte_subtotal, state.file_subtotal, state.running_byte_total,
                            state.running_file_total);
  state.byte_subtotal = 0;
  state.file_subtotal = 0;
  channels.close(kStageChannel);
  return HandlerOutcome::resumeAt(Step::kNextDirectory);
}

}  // namespace voltally
