// The configuration stage: VOLTALLY.CFG in the current directory gives the
// list file name (item 1) and up to ten exclusion entries (items 2 to 11).
// The run driver performs its two steps and enters its two handlers.
#pragma once

#include "tally/run_state.h"
#include "tally/step.h"

namespace voltally {

class InputChannels;
class ReportWriter;

// Opens VOLTALLY.CFG under the stage channel.
void openConfiguration(InputChannels& channels);

// Reads items until a signal ends the reading, normally the end of the file.
// The item count keeps the increment made for the item that failed, so after
// k items it is k; it stops at kItemsKept, so that the items past the last
// exclusion entry are read whole and change nothing. Notes the problems of
// what is read: an item that ran lines together, the first item past
// kItemsKept that is not empty.
[[noreturn]] void readConfiguration(InputChannels& channels, RunState& state);

// The list file name and the ten exclusion entries.
inline constexpr std::int16_t kItemsKept = 1 + ExclusionList::kCapacity;

// Closes VOLTALLY.CFG before the directory list is read. A failure of that
// close is passed over: the end of the items resumes right here, where the
// channel is free all the same.
void closeConfiguration(InputChannels& channels);

// The problems of the configuration stage's ends, as its handlers note them
// and the check does: the file could not be opened; the reading ended by any
// signal but the end of the file.
void noteConfigurationMissing(RunState& state, const RunError& signal);
void noteConfigurationEnd(RunState& state, const RunError& signal);

// No configuration: its message line, then the closing lines; the problem
// is noted.
HandlerOutcome onConfigurationMissing(ReportWriter& report, RunState& state,
                                      const RunError& signal);
// The end of the items: on to the directory list. Any signal but the end of
// the file cut the reading short, which is noted.
HandlerOutcome onConfigurationEnd(RunState& state, const RunError& signal);

}  // namespace voltally
