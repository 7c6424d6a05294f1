// A problem is what makes a run's report other than the board's: a message
// line where the directories would be, the unhandled-error line that ends it
// early, a listing not read to its end, or a configuration that loses what it
// says. The stages note each one in the run state as it arises, so that the
// report run (its exit status 3) and the check (its problems) take theirs from
// the same record, made by the same code.
#pragma once

#include <cstdint>

#include "tally/step.h"
#include "text/run_error.h"

namespace voltally {

enum class ProblemKind : std::uint8_t {
  // VOLTALLY.CFG could not be opened: its message line and no directory.
  kConfigurationMissing,
  // An item that could not be read (too long, a failed read) ended the
  // reading of the configuration before its end: the items after it are lost.
  kConfigurationCutShort,
  // A line feed without a carriage return ran two of its lines into one item.
  kConfigurationLinesJoined,
  // Items past the eleventh, exclusions that are read and not used.
  kConfigurationItemsIgnored,
  // The list file could not be opened or cut: its message line, no directory.
  kListMissing,
  // A listing's scan ended by any signal but the end of its file: its line
  // shows only what was counted before.
  kListingNotRead,
  // A signal that no handler could take: the unhandled-error line ends the
  // report, without the closing lines.
  kEndedEarly,
};

struct Problem {
  ProblemKind kind;
  // The signal that caused it, where one did.
  ErrorCode code = ErrorCode::kInputPastEndOfFile;
  // The directory record it concerns (kListingNotRead; kEndedEarly at a
  // directory), or 0.
  std::int16_t record = 0;
  // The configuration item it concerns, counted from 1: the one cut short,
  // the first that ran lines together, the first ignored. 0 for none.
  std::int32_t item = 0;
  // The step a kEndedEarly signal arose in.
  Step step = Step::kOpening;
  // What the directory line shows for a kListingNotRead: the files and bytes
  // counted before the scan ended.
  std::int16_t files = 0;
  std::int32_t bytes = 0;
  // For a kListingNotRead: the listing was opened, and reading it failed.
  bool opened = false;

  friend bool operator==(const Problem&, const Problem&) = default;
};

}  // namespace voltally
