// The lines that tell a report run's problems (tally/problem.h) on standard
// error, once the report is written: each problem is checked again where it
// lies by the check's own parts, so that the run and the check say the same
// of it, and told from what the run saw where the files no longer show it.
// The report run calls it; tests give it MemoryFileSystem.
#pragma once

#include <vector>

#include "check/check_context.h"
#include "tally/run_state.h"

namespace voltally {

namespace platform {
class FileSystem;
}

namespace check {

// One finding per problem of `run`, in their order, each the check's own
// finding of it where the check finds it. Opens no device, as the check
// does not.
std::vector<Finding> tellRunProblems(platform::FileSystem& files, const RunState& run);

}  // namespace check
}  // namespace voltally
