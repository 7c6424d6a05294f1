// How the check reads a counted listing line as its writer meant it: where
// its size stands and in what unit, or why the line counts though it names
// no file, beside the columns 16 to 21 that the report reads. The listing
// scan of the check calls it for every counted line; tests sweep it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace voltally::check {

// Blanks, tabs and the other control bytes part the words of a line.
inline bool partsWords(char byte) { return static_cast<unsigned char>(byte) <= ' '; }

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
