#include "platform/standard_output_posix.h"
#include "platform/text_output.h"

namespace voltally::platform {

// A terminal here takes UTF-8, as the display's glyphs already assume.
std::unique_ptr<StandardOutput> hostTextOutput() { return std::make_unique<PosixStandardOutput>(); }

}  // namespace voltally::platform
