// Text is the program's string: bytes in code page 437, compared as unsigned
// bytes, never case-folded, with value semantics. The interface of the text
// functions counts positions from 1.
#pragma once

#include <cstddef>
#include <string>

namespace voltally {

using Text = std::string;

// The longest text the program can hold.
inline constexpr std::size_t kMaxTextLength = 32767;

}  // namespace voltally
