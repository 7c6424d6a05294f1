// The text operations that the input readers and the report use: a piece of a
// text, its left part, trailing-blank trimming, search, the code of the first
// byte and a run of one repeated byte. Pure functions over byte strings; tests
// call them directly.
#pragma once

#include <cstdint>
#include <string_view>

#include "text/run_error.h"
#include "text/text.h"

namespace voltally {

// Every function below takes texts of at most kMaxTextLength bytes, as every
// Text is, counts positions from 1 and compares bytes exactly: no case folding,
// no locale, no translation. The arguments are never changed. A function that
// builds a new text raises RunError kOutOfStringSpace (14) when no storage for
// it can be had; the partial text is discarded.

// The bytes of `text` from position `start` on, at most `length` of them.
//   midText("ABC", 3, 5) == "C"     midText("ABC", 4, 1) == ""
//   midText("", 1, 1) == ""         midText("ABC", 2, 0) == ""
// Raises kIllegalFunctionCall (5) when start < 1 or length < 0, even where the
// result would be empty. Unlike std::string::substr, a start past the end gives
// the empty text rather than an exception, and positions are 1-based.
Text midText(std::string_view text, std::int16_t start, std::int16_t length);

// midText without the copy: the same bytes, as a view into `text`, for a hot
// loop that only reads them. Raises as midText does, but never
// kOutOfStringSpace. Inline, for the directory scan's loop.
inline std::string_view midView(std::string_view text, std::int16_t start, std::int16_t length) {
  if (length < 0 || start < 1) [[unlikely]] {
    throw RunError(ErrorCode::kIllegalFunctionCall);
  }
  const auto offset = static_cast<std::size_t>(start - 1);
  if (offset >= text.size()) return {};
  return text.substr(offset, static_cast<std::size_t>(length));
}

// The bytes of `text` from position `start` to its end; the same as
// midText(text, start, 32767). midText("ABCDE", 4) == "DE".
// Raises kIllegalFunctionCall (5) when start < 1.
Text midText(std::string_view text, std::int16_t start);

// The first `count` bytes of `text`, or the whole text when count is at least
// its length; a count of 0 gives the empty text.
// Raises kIllegalFunctionCall (5) when count < 0.
Text leftText(std::string_view text, std::int16_t count);

// `text` without its trailing blanks (byte 32). Nothing else is removed: a
// trailing tab, NUL or other control byte stays, and leading blanks stay. A
// text of blanks only becomes empty. Unlike the usual whitespace trims, byte
// 32 is the only byte that counts as blank.
Text trimRight(std::string_view text);

// The smallest 1-based position at which `text` holds `pattern`, or 0 when it
// holds none. An empty text gives 0, even for an empty pattern; otherwise an
// empty pattern gives 1; a pattern longer than the text gives 0. Unlike
// std::string_view::find, the empty text holds no empty pattern. Raises nothing.
std::int16_t findText(std::string_view text, std::string_view pattern);

// The code of the first byte of `text` as an unsigned value, 0 to 255, never
// negative (byte 196 gives 196 whatever the signedness of char).
// Raises kIllegalFunctionCall (5) when the text is empty.
std::int16_t charCode(std::string_view text);

// A text of `count` copies of the first byte of `text`; the rest of `text` is
// ignored. A count of 0 gives the empty text.
// Raises kIllegalFunctionCall (5) when `text` is empty or count < 0; the empty
// text raises even with a count of 0.
Text repeatChar(std::int16_t count, std::string_view text);

}  // namespace voltally
