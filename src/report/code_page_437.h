// The glyphs of code page 437 as the PC text display draws them, in UTF-8.
// The terminal display uses this to draw a display cell, so that no byte of an
// input file ever reaches a UTF-8 terminal as a control sequence.
#pragma once

#include <cstdint>
#include <string_view>

namespace voltally {

// The UTF-8 encoding of the one code point that the display shows for `byte`.
// Unlike a plain code page 437 decoder, 01h-1Fh and 7Fh give their display
// glyphs (01h U+263A, 7Fh U+2302), not control characters, and 00h gives a
// blank U+0020; FFh is U+00A0. No result is a C0 or C1 control or DEL. The
// view refers to static storage.
std::string_view glyphUtf8(std::uint8_t byte);

}  // namespace voltally
