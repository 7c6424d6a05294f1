// The check of one listing: read through the report's own channel and
// counted with the scan's own rule and sums, every line looked at, also those
// the scan passes over, each counted one read as its writer meant it
// (size_reading.h), and the end of its scan told as the problem it is or
// not. The walk over the directories calls it for each directory the report
// gives a line; the report run's problem lines for one listing.
#pragma once

#include <cstdint>

#include "check/check_context.h"

namespace voltally::check {

// Reads the listing of the current record as the report's scan does, with
// the findings of its lines, and notes the problem of a scan that does not
// reach the end of it; the subtotals go to the run state. Returns the files
// counted.
std::int64_t checkListing(CheckContext& context);

}  // namespace voltally::check
