// How the check shows what it quotes: the bytes of a board's files as the
// glyphs the PC display draws for them, host paths as the host spells them,
// and numbers with thousands commas, always as UTF-8 text in which no byte
// can start a control sequence on a terminal. The check's findings use it;
// tests sweep all 256 byte values.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace voltally::check {

// Every byte as its code page 437 glyph in UTF-8: the control bytes as the
// display's symbols (0Ah as U+25D9), 00h as U+2400, never a control.
std::string shownBytes(std::string_view bytes);

// shownBytes between double quotes.
std::string quoted(std::string_view bytes);

// A host path as its host writes it, for every line that shows one. Where
// the host names files in code page 437 (a host with drive letters), with
// backslashes ("C:\", "C:\PCB\DIR1", "\\server\share\"), a folder's
// character that code page 437 has no byte for (platform::kWideEscape) as
// that character, and every other byte as shownBytes. Elsewhere the bytes
// are the host's own, UTF-8 as a rule: printable ASCII and whole UTF-8
// characters from U+00A0 on stay as they are, and every other byte is shown
// as its glyph.
std::string shownHostPath(std::string_view path, bool code_page_437);

// 1234567 as "1,234,567", -5 as "-5".
std::string withCommas(std::int64_t value);

// A byte's code as two capital hex digits and "h": "1Ah".
std::string hexByte(std::uint8_t byte);

// What to do about a file written with LF line ends: "write `what` with CR
// LF line ends (unix2dos PATH, of the package dos2unix)", `shown_path` the
// host path as shown.
std::string crLfRemedy(std::string_view what, std::string_view shown_path);

// "1 line", "2 lines": the count with commas and the noun, plural when not 1.
std::string counted(std::int64_t count, std::string_view singular, std::string_view plural);

}  // namespace voltally::check
