// The directory stage: every directory of the table that the exclusion rule
// keeps is scanned, and gets one directory line with its subtotals and the
// running totals. The run driver performs its steps and enters its handler;
// tests call countsAsFileEntry directly.
#pragma once

#include <cstdint>
#include <limits>
#include <string_view>

#include "tally/board_format.h"
#include "tally/run_state.h"
#include "tally/step.h"
#include "text/numeric_value.h"
#include "text/rounding.h"
#include "text/run_error.h"
#include "text/text_functions.h"

namespace voltally {

class InputChannels;
class ReportWriter;

// True when the line holds ".ZIP", ".EXE", ".LZH", ".GIF", ".ARC", ".COM",
// ".PAK" or ".PCX" anywhere, in exactly those capitals.
bool countsAsFileEntry(std::string_view line);

// Adds 1 to the current index; the next step is the closing one past the
// last record, otherwise the exclusion test.
Step nextDirectory(RunState& state);

// The exclusion test of the current record: back to the next directory when
// it is left out, otherwise on to its scan.
Step testExclusion(const RunState& state);

// Opens the current record's directory file, its name without the trailing
// blanks, under the stage channel; raises as InputChannels::openForReading.
void openDirectoryFile(InputChannels& channels, const RunState& state);

// Counts `line`, a counted file entry: the size in its columns 16 to 21 goes
// to the byte subtotal and 1 to the file subtotal. Raises 6 when the size is
// too large a number or would carry the subtotal past 32 bits, 13 when it
// ends in a type character it cannot take; both subtotals then stay as they
// were. Inline, for the scan's loop; the check counts with it too.
inline void countFileEntry(std::string_view line, RunState& state) {
  const std::string_view size = midView(line, kSizeColumn, kSizeWidth);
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

// Opens the current record's directory file and counts its entries until a
// signal ends the scan. The usual one, the end of the file (62), is returned
// rather than raised, for the run driver to route without unwinding; any
// other is raised. An entry that raises a signal while its size is taken is
// neither added nor counted.
RunError scanDirectory(InputChannels& channels, RunState& state);

// The problem of the current record's scan, ended by `signal` with its
// listing open or not, as the handler notes it and the check does: any
// signal but the end of the file. Its number must be known to print first.
void noteDirectoryEnd(RunState& state, const RunError& signal, bool opened);

// Writes the directory line of the current record, resets the subtotals,
// closes the directory file and resumes with the next directory. A scan
// ended by any signal but the end of the file is noted as a problem, once
// the directory's number is known to print.
HandlerOutcome onDirectoryEnd(InputChannels& channels, ReportWriter& report, RunState& state,
                              const RunError& signal);

}  // namespace voltally
