#include "tally/directory_stage.h"

#include <cstring>

#include "input/input_channels.h"
#include "report/report_writer.h"
#include "tally/exclusion_rule.h"
#include "text/numeric_value.h"
#include "text/rounding.h"
#include "text/text_functions.h"

namespace voltally {
namespace {

constexpr std::string_view kCountedExtensions[] = {"ZIP", "EXE", "LZH", "GIF",
                                                   "ARC", "COM", "PAK", "PCX"};
constexpr std::int16_t kSizeStart = 16;
constexpr std::int16_t kSizeLength = 6;

}  // namespace

// Every listing line passes here, so the search jumps from one "." to the next
// rather than searching the line once for each extension; the result is the
// same, since a line holds one of the texts exactly when one of its "." does.
bool countsAsFileEntry(std::string_view line) {
  const char* next = line.data();
  const char* end = line.data() + line.size();
  while (end - next > 3) {
    const char* dot = static_cast<const char*>(std::memchr(next, '.', end - next - 3));
    if (dot == nullptr) return false;
    const std::string_view after(dot + 1, 3);
    for (std::string_view extension : kCountedExtensions) {
      if (after == extension) return true;
    }
    next = dot + 1;
  }
  return false;
}

Step nextDirectory(RunState& state) {
  ++state.current_index;
  return state.record_count < state.current_index ? Step::kClosing : Step::kExclusionTest;
}

Step testExclusion(const RunState& state) {
  const DirectoryRecord& record = state.directories.record(state.current_index);
  return isExcluded(record.file_name, state.exclusions, state.item_count) ? Step::kNextDirectory
                                                                          : Step::kScanDirectory;
}

void scanDirectory(InputChannels& channels, RunState& state) {
  const DirectoryRecord& record = state.directories.record(state.current_index);
  channels.openForReading(trimRight(record.file_name), kStageChannel);
  for (;;) {
    std::string_view line = channels.readLine(kStageChannel);
    if (!countsAsFileEntry(line)) continue;
    const double sum = state.byte_subtotal + numericValue(midText(line, kSizeStart, kSizeLength));
    state.byte_subtotal = roundToLong(sum);
    ++state.file_subtotal;
  }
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
