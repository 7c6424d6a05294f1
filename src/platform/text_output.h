// Standard output for text in UTF-8, such as the check's lines: the bytes go
// out as they are where output is redirected or the terminal takes UTF-8,
// and a Windows console is given the characters themselves, so that it shows
// them whatever its code page. main() takes it for the check; the report
// writes its bytes through hostStandardOutput() instead.
#pragma once

#include <memory>

#include "platform/standard_output.h"

namespace voltally::platform {

std::unique_ptr<StandardOutput> hostTextOutput();

}  // namespace voltally::platform
