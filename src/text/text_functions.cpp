/*
 * Builds, searches and measures byte strings for callers that count from 1 in 16-bit numbers. Bad
 * arguments are refused before any bytes are copied, and the functions that cut a piece take a
 * view first and copy it once, through makeText.
 */
#include "text/text_functions.h"

#include <new>

#include "text/run_error.h"

namespace voltally {
namespace {

constexpr std::int16_t kWholeLength = 32767;

// Every new text is made here or in repeatChar, so that a text past the limit
// and a failed allocation both become the one signal the run handles.
Text makeText(std::string_view bytes) {
  // A text of 32767 bytes passes and one of 32768 raises, before any storage is asked for.
  if (bytes.size() > kMaxTextLength) raiseRunError(ErrorCode::kOutOfStringSpace);
  try {
    return Text(bytes);
  } catch (const std::bad_alloc&) {
    raiseRunError(ErrorCode::kOutOfStringSpace);
  }
}

}  // namespace

Text midText(std::string_view text, std::int16_t start, std::int16_t length) {
  return makeText(midView(text, start, length));
}

Text midText(std::string_view text, std::int16_t start) {
  return midText(text, start, kWholeLength);
}

Text leftText(std::string_view text, std::int16_t count) {
  // Must precede the cast, which would turn -1 into a huge count and return the whole text.
  if (count < 0) raiseRunError(ErrorCode::kIllegalFunctionCall);
  return makeText(text.substr(0, static_cast<std::size_t>(count)));
}

Text trimRight(std::string_view text) {
  const std::size_t last = text.find_last_not_of(' ');
  // For "AB  " last is 1, so two bytes stay.
  return makeText(text.substr(0, last == std::string_view::npos ? 0 : last + 1));
}

std::int16_t findText(std::string_view text, std::string_view pattern) {
  if (text.empty()) return 0;
  const std::size_t found = text.find(pattern);
  if (found == std::string_view::npos) return 0;
  // The last possible match, at offset 32766, gives 32767, which still fits.
  return static_cast<std::int16_t>(found + 1);
}

std::int16_t charCode(std::string_view text) {
  if (text.empty()) raiseRunError(ErrorCode::kIllegalFunctionCall);
  return static_cast<unsigned char>(text.front());
}

Text repeatChar(std::int16_t count, std::string_view text) {
  if (text.empty() || count < 0) raiseRunError(ErrorCode::kIllegalFunctionCall);
  try {
    // No length check is needed, since count cannot exceed 32767.
    return Text(static_cast<std::size_t>(count), text.front());
  } catch (const std::bad_alloc&) {
    raiseRunError(ErrorCode::kOutOfStringSpace);
  }
}

}  // namespace voltally
