// The check of the directories: the directory stage's own walk over the
// table and its exclusion test, each listing read through the same channel
// and counted with the scan's own rule and sums, each directory's figures
// taken into the running totals as its directory line takes them, and the
// walk's end where the report's is, at a directory number that cannot be
// printed. Unlike the report's scan it looks at every line, also those it
// passes over, and reads each counted line as its writer meant it, to tell
// where the report reads it otherwise. Pure parts are declared here for
// their tests.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "check/check_context.h"

namespace voltally::check {

// Reads every listing the report would read, in its order, up to where the
// report ends. Returns how many directories the report gives a line.
int checkDirectories(CheckContext& context);

// Reads the listing of the current record as the report's scan does, with
// the findings of its lines, and notes the problem of a scan that does not
// reach the end of it; the subtotals go to the run state. Returns the files
// counted.
std::int64_t checkListing(CheckContext& context);

// The current record's directory number: false, with the problem noted and
// told, when the report ends at it.
bool checkNumber(CheckContext& context);

// A directory as the findings name it: its listing's name as the board writes
// it, or, for a blank one, the list file's name and the record's number.
std::string directoryName(const RunState& state, int record);

// Where the writer of a counted line put its size, beside where the report
// reads it, columns 16 to 21.
enum class SizePlace : std::uint8_t {
  kAsRead,          // read as its writer meant it
  kNone,            // no size follows the name, and the field holds a number
  kKilobytes,       // written in kilobytes ("12k"), read as bytes
  kAfterDate,       // after a date that follows the name
  kAfterLabel,      // after a label ("Size:")
  kComma,           // in columns 16 to 21, with a thousands comma
  kBeforeColumn16,  // beginning before column 16
  kPastColumn21,    // going on past column 21
  kElsewhere,       // in other columns
  kContinuation,    // no name: the line goes on from the one above (column 1 blank)
  kOtherName,       // the name of a file of another kind
};
inline constexpr std::size_t kSizePlaces = 11;

struct SizeReading {
  SizePlace place = SizePlace::kAsRead;
  // The size as its writer wrote it (digits, commas and a unit), and the
  // bytes it means; for kContinuation and kOtherName the extension that
  // counts the line.
  std::string_view written;
  std::int64_t meant = 0;
  std::size_t first_column = 0;  // of the written size, from 1
  std::size_t last_column = 0;
  std::string_view label;  // kAfterLabel
  std::string_view name;   // kOtherName: the line's own name
};

// Reads `line`, a counted one, as its writer meant it; `read_as` is the size
// the report adds for it (the value of its columns 16 to 21). A size is the
// first word after the name, or after a date or a label right after it; a
// line with none there gives kNone, or kAsRead where the report adds 0.
SizeReading readSize(std::string_view line, std::int64_t read_as);

// Whether the line names, at its start, a file whose extension is one of the
// eight counted ones but not in capitals ("game.zip"); `name` gets the name,
// which ends at the first blank, tab or other byte below 21h.
bool namesUncountedFile(std::string_view line, std::string_view& name);

}  // namespace voltally::check
