// The directory stage: every directory of the table that the exclusion rule
// keeps is scanned, and gets one directory line with its subtotals and the
// running totals. The run driver performs its steps and enters its handler;
// tests call countsAsFileEntry directly.
#pragma once

#include <string_view>

#include "tally/run_state.h"
#include "tally/step.h"
#include "text/run_error.h"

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

// Opens the current record's directory file and counts its entries until a
// signal ends the scan. The usual one, the end of the file (62), is returned
// rather than raised, for the run driver to route without unwinding; any
// other is raised. An entry that raises a signal while its size is taken is
// neither added nor counted.
RunError scanDirectory(InputChannels& channels, RunState& state);

// Writes the directory line of the current record, resets the subtotals,
// closes the directory file and resumes with the next directory.
HandlerOutcome onDirectoryEnd(InputChannels& channels, ReportWriter& report, RunState& state);

}  // namespace voltally
