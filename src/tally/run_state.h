// RunState holds everything one run knows: the counters, texts and tables
// that the stages fill and the directory lines show. The run driver owns it
// for the length of the run; nothing survives from one run to the next.
#pragma once

#include <cstdint>
#include <limits>
#include <string_view>
#include <vector>

#include "tally/directory_table.h"
#include "tally/exclusion_list.h"
#include "tally/problem.h"
#include "text/text.h"

namespace voltally {

// The largest byte subtotal or running total (a Long, 32 bits) and the largest
// file subtotal (an Integer, 16 bits); past them the figures wrap.
inline constexpr std::int64_t kLargestLong = std::numeric_limits<std::int32_t>::max();
inline constexpr std::int64_t kLargestInteger = std::numeric_limits<std::int16_t>::max();

// The stages open one file at a time, all under this channel number.
inline constexpr std::int16_t kStageChannel = 1;

// The program's version and its date, as the banner shows them.
inline constexpr std::string_view kVersionText = "1.5";
inline constexpr std::string_view kDateText = "02/15/92";

struct RunState {
  Text version{kVersionText};
  Text date{kDateText};

  Text list_file_name;
  // Configuration items read; the exclusion entries in force are 1 to
  // item_count - 1.
  std::int16_t item_count = 0;
  ExclusionList exclusions;
  // Every item read, those past the eleventh too.
  std::int32_t items_read = 0;

  DirectoryTable directories;

  std::int16_t record_count = 0;
  std::int16_t current_index = 0;

  std::int32_t byte_subtotal = 0;
  // Counts on past 32,767 to -32,768, as the host's counter does.
  std::int16_t file_subtotal = 0;
  // Plain 32-bit sums that wrap, with no overflow test.
  std::int32_t running_byte_total = 0;
  std::int32_t running_file_total = 0;

  // What made the report other than the board's, in the order it arose.
  std::vector<Problem> problems;
};

// Both subtotals back to 0, for the next directory once a directory's line
// has taken them into the running totals.
inline void resetSubtotals(RunState& state) {
  state.byte_subtotal = 0;
  state.file_subtotal = 0;
}

// Notes the end of the run by `signal`, which no handler could take, raised
// while `step` was performed. May throw std::bad_alloc.
inline void noteEndedEarly(RunState& state, const RunError& signal, Step step) {
  const bool at_directory = step >= Step::kNextDirectory && step <= Step::kScanDirectory;
  state.problems.push_back({.kind = ProblemKind::kEndedEarly,
                            .code = signal.code(),
                            .record = at_directory ? state.current_index : std::int16_t{0},
                            .step = step});
}

}  // namespace voltally
