// The check of VOLTALLY.CFG: read by the configuration stage itself, then
// compared with what the file's lines say it means. checkBoard() calls the
// first before the directory list is read and the second after it.
#pragma once

#include "check/check_context.h"

namespace voltally::check {

// Opens and reads the configuration as the report does, leaving the list
// file name, the item count and the exclusions in the run state. False when
// it cannot be opened: the report then reads nothing more.
bool checkConfiguration(CheckContext& context);

// The exclusion entries that leave out no directory of the table.
void checkExclusions(CheckContext& context);

}  // namespace voltally::check
