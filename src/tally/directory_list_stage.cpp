#include "tally/directory_list_stage.h"

#include <algorithm>

#include "input/input_channels.h"
#include "report/report_writer.h"
#include "tally/board_format.h"
#include "text/text_functions.h"

namespace voltally {
namespace {

// Positions move past what a text can hold only beyond the end of the list,
// where every piece is empty; clamping keeps them in the functions' range.
std::int16_t position(int value) {
  return static_cast<std::int16_t>(std::min<int>(value, kMaxTextLength));
}

}  // namespace

void readDirectoryList(InputChannels& channels, RunState& state, DirectoryListObserver* observer) {
  channels.openForReading(state.list_file_name, kStageChannel);
  std::string_view list = channels.readLine(kStageChannel);
  if (observer != nullptr) observer->listRead(list);
  cutDirectoryList(list, state.directories, state.record_count, observer);
  // Room for a problem per directory, so that noting one in a handler needs
  // no memory of its own.
  state.problems.reserve(state.problems.size() + state.record_count + 1);
  channels.close(kStageChannel);
  state.file_subtotal = 0;
}

void cutDirectoryList(std::string_view list, DirectoryTable& table, std::int16_t& record_count,
                      DirectoryListObserver* observer) {
  // The second field, at 31, is not used by the run.
  int name_position = kRecordNameAt;
  int description_position = kRecordDescriptionAt;
  int check_position = kRecordCheckByteAt;
  do {
    ++record_count;
    const int code = charCode(midText(list, position(check_position), 1));
    const int read_at = check_position;
    if (code > kLargestCheckCode) {
      --name_position;
      --description_position;
      --check_position;
    }
    if (observer != nullptr) observer->recordCut(record_count, read_at, code, name_position);
    table.set(record_count,
              {midText(list, position(name_position), kRecordNameLength),
               midText(list, position(description_position), kRecordDescriptionLength)});
    name_position += kRecordLength;
    description_position += kRecordLength;
    check_position += kRecordLength;
  } while (static_cast<int>(list.size()) >= name_position);
}

void noteListMissing(RunState& state, const RunError& signal) {
  state.problems.push_back({.kind = ProblemKind::kListMissing, .code = signal.code()});
}

HandlerOutcome onDirectoryListMissing(ReportWriter& report, RunState& state,
                                      const RunError& signal) {
  noteListMissing(state, signal);
  report.writeListMissing(state.list_file_name);
  return HandlerOutcome::goToClosing();
}

}  // namespace voltally
