// The words of a run's problems (tally/problem.h): the problems that a part
// of the check noted, as the report run notes them, get the part's own
// findings, and a run's problems on standard error the findings of the same
// parts run again over the files concerned, so that the run and the check
// say the same of each. Where the files no longer show a problem, it is told
// from what the run saw. checkBoard and the report run use it; tests give it
// MemoryFileSystem.
#pragma once

#include <vector>

#include "check/check_context.h"
#include "tally/run_state.h"

namespace voltally {

namespace platform {
class FileSystem;
}

namespace check {

// Settles the findings and problems added since the last call: each problem
// is told by the first finding that can tell it, or else by a finding made
// from what the run saw, added at the end; every other finding is a note.
void settleProblems(CheckContext& context);

// The problem as the run saw it, for when no finding of the check tells it.
Finding toldFromTheRun(const RunState& run, const Problem& problem);

// One finding per problem of `run`, in their order. Opens no device, as the
// check does not.
std::vector<Finding> tellRunProblems(platform::FileSystem& files, const RunState& run);

}  // namespace check
}  // namespace voltally
