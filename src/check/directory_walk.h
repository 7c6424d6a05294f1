// The check's walk over the directories: the directory stage's own walk
// over the table and its exclusion test, each listing checked (listing_scan.h)
// and each directory's figures taken into the running totals as its
// directory line takes them (directory_figures.h), and the walk's end where
// the report's is, at a directory number that cannot be printed.
#pragma once

#include "check/check_context.h"

namespace voltally::check {

// Reads every listing the report would read, in its order, up to where the
// report ends. Returns how many directories the report gives a line.
int checkDirectories(CheckContext& context);

// The current record's directory number: false, with the problem noted and
// told, when the report ends at it.
bool checkNumber(CheckContext& context);

}  // namespace voltally::check
