// A number field is a fixed-width, right-aligned column of the report, whose
// width and digit grouping come from a pattern of "#" and ",". The directory
// line writes the texts formatNumberField returns; tests call it directly.
#pragma once

#include <cstdint>
#include <string_view>

#include "text/run_error.h"
#include "text/text.h"

namespace voltally {

// What a pattern text says: its width and whether digits are grouped.
class NumberPattern {
 public:
  static constexpr int kMaxWidth = 24;

  // Every character of `pattern_text` is one position of the field; grouping
  // is on when it holds at least one ",", wherever the commas stand. Only the
  // length is checked: raises RunError(kIllegalFunctionCall) for an empty text
  // or one of more than kMaxWidth positions. Constant-evaluable, so the
  // report's patterns below are fixed when the program is built.
  constexpr explicit NumberPattern(std::string_view pattern_text)
      : width_(static_cast<int>(pattern_text.size())),
        grouped_(pattern_text.find(',') != std::string_view::npos) {
    if (pattern_text.empty() || pattern_text.size() > kMaxWidth) {
      throw RunError(ErrorCode::kIllegalFunctionCall);
    }
  }

  constexpr int width() const { return width_; }
  constexpr bool grouped() const { return grouped_; }

 private:
  int width_;
  bool grouped_;
};

// The report's four columns.
inline constexpr NumberPattern kDirectoryNumberPattern{"##"};
inline constexpr NumberPattern kFileSubtotalPattern{"###,###"};
inline constexpr NumberPattern kRunningFileTotalPattern{"#,###,###"};
inline constexpr NumberPattern kByteFieldPattern{"#,###,###,###"};

// The text of `value` in a field of `pattern`. The body is "-" for a negative
// value, then every decimal digit of the magnitude (exact for INT32_MIN), with
// a "," before each group of three from the right when grouped; 0 is "0".
// - A body that fits is right-aligned in exactly width() characters, padded
//   on the left with blanks.
// - A body longer than the field, by any amount, is written whole behind a
//   "%" with no padding: body length + 1 characters, wider than the field.
// Never fails; uses no locale, unlike printf("%'d"), and never truncates.
Text formatNumberField(const NumberPattern& pattern, std::int32_t value);

}  // namespace voltally
