// The check of the directories: the directory stage's own walk over the
// table and its exclusion test, each listing read through the same channel
// and counted with the scan's own rule and sums, each directory's figures
// taken into the running totals as its directory line takes them. Unlike the
// report's scan it looks at every line, also those it passes over. Pure
// parts are declared here for their tests.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "check/check_context.h"

namespace voltally::check {

// Reads every listing the report would read, in its order. Returns how many
// directories the report gives a line.
int checkDirectories(CheckContext& context);

// Reads the listing of the current record as the report's scan does, with
// the findings of its lines; the subtotals go to the run state. Returns the
// files counted.
std::int64_t checkListing(CheckContext& context);

// A directory as the findings name it: its listing's name as the board writes
// it, or, for a blank one, the list file's name and the record's number.
std::string directoryName(const RunState& state, int record);

// What the report does when the number of record `record` raises `signal` as
// its directory line is written: it ends there.
std::string refusedNumberText(const RunState& state, int record, const RunError& signal);

// Why the size of a counted line, columns 16 to 21, is read short.
enum class ShortSize : std::uint8_t {
  kNone,            // read whole, or blank
  kComma,           // a comma after a digit and before another ends it
  kBeforeColumn16,  // its digits begin in column 15 or before
  kPastColumn21,    // its digits go on into column 22
  kNoNumber,        // no digit at all, but something other than blanks
};
ShortSize shortSize(std::string_view line);

// True for the usual size field, which shortSize() reads as kNone: a blank
// before column 16 and after column 21, and no comma between. Inline, as
// every counted line comes here.
inline bool sizeLooksWhole(std::string_view line) {
  if (line.size() < 22) return false;
  const char* const at = line.data() + 14;
  return at[0] == ' ' && at[7] == ' ' && at[1] != ',' && at[2] != ',' && at[3] != ',' &&
         at[4] != ',' && at[5] != ',' && at[6] != ',';
}

namespace detail {
constexpr std::uint32_t extensionWord(std::string_view letters) {
  return static_cast<std::uint32_t>(letters[0]) | static_cast<std::uint32_t>(letters[1]) << 8 |
         static_cast<std::uint32_t>(letters[2]) << 16;
}
inline constexpr std::array<std::uint32_t, 8> kCountedExtensionWords = {
    extensionWord("ZIP"), extensionWord("EXE"), extensionWord("LZH"), extensionWord("GIF"),
    extensionWord("ARC"), extensionWord("COM"), extensionWord("PAK"), extensionWord("PCX")};
}  // namespace detail

// Whether the line names, at its start, a file whose extension is one of the
// eight counted ones but not in capitals ("game.zip"); `name` gets the name,
// which ends at the first blank, tab or other byte below 21h. Inline, as every
// line that counts no file comes here.
inline bool namesUncountedFile(std::string_view line, std::string_view& name) {
  if (line.size() < 5 || static_cast<unsigned char>(line[0]) <= ' ') return false;
  std::size_t end = 1;
  while (end < line.size() && static_cast<unsigned char>(line[end]) > ' ') ++end;
  if (end < 5 || line[end - 4] != '.') return false;
  // Clearing bit 5 takes a to z to A to Z, and no other byte to a letter.
  const auto folded = [&](std::size_t i) { return static_cast<std::uint32_t>(line[i]) & 0xDF; };
  const std::uint32_t extension = folded(end - 3) | folded(end - 2) << 8 | folded(end - 1) << 16;
  for (const std::uint32_t counted : detail::kCountedExtensionWords) {
    if (extension == counted) {
      name = line.substr(0, end);
      return true;
    }
  }
  return false;
}

}  // namespace voltally::check
