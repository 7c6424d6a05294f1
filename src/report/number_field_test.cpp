/*
 * Checks number fields in two ways: against rows of exact expected texts, and against a second,
 * simpler formatter. The rows settle padding, grouping, signs and the "%" form, and two further
 * tests cover what a pattern text yields and which lengths it refuses. The last test runs one list
 * of values from sweepValues through each accepted width, grouped and ungrouped, and compares the
 * results with referenceField, which works on strings and shares no code with the formatter.
 */
#include "report/number_field.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace voltally {
namespace {

TEST(NumberFieldTest, WorkedResults) {
  struct Row {
    std::string_view pattern;
    std::int32_t value;
    std::string_view field;
  };
  // The rows sit on both sides of each limit. In "###,###", -32768 gives "-32,768", exactly seven
  // characters, so no blank is added; in "#,###,###", -1234567 gives ten characters for nine
  // positions and takes the "%". The smallest value is spelled -2147483647 - 1 because 2147483648
  // does not fit an int literal.
  const Row kRows[] = {
      // clang-format off
      // pattern          value             field
      {"##",              0,                " 0"},
      {"##",              5,                " 5"},
      {"##",              42,               "42"},
      {"##",              123,              "%123"},
      {"##",              -3,               "-3"},
      {"##",              -12,              "%-12"},
      {"##",              -32768,           "%-32768"},
      {"###,###",         0,                "      0"},
      {"###,###",         7,                "      7"},
      {"###,###",         999,              "    999"},
      {"###,###",         1000,             "  1,000"},
      {"###,###",         1234,             "  1,234"},
      {"###,###",         32767,            " 32,767"},
      {"###,###",         -1,               "     -1"},
      {"###,###",         -32768,           "-32,768"},
      {"#,###,###",       0,                "        0"},
      {"#,###,###",       1234567,          "1,234,567"},
      {"#,###,###",       99999999,         "%99,999,999"},
      {"#,###,###",       123456789,        "%123,456,789"},
      {"#,###,###",       -1234567,         "%-1,234,567"},
      {"#,###,###,###",   0,                "            0"},
      {"#,###,###,###",   1,                "            1"},
      {"#,###,###,###",   1234,             "        1,234"},
      {"#,###,###,###",   -1234,            "       -1,234"},
      {"#,###,###,###",   1000000,          "    1,000,000"},
      {"#,###,###,###",   1234567890,       "1,234,567,890"},
      {"#,###,###,###",   2147483647,       "2,147,483,647"},
      {"#,###,###,###",   -2147483647 - 1,  "%-2,147,483,648"},
      // An excess of five or more takes the same form as a smaller one.
      {"#,###,###",       -1000000000,      "%-1,000,000,000"},
      {"#",               -2147483647 - 1,  "%-2147483648"},
      // clang-format on
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(testing::Message() << '"' << row.pattern << "\" " << row.value);
    EXPECT_EQ(formatNumberField(NumberPattern(row.pattern), row.value), row.field);
  }
}

TEST(NumberFieldTest, PatternSaysWidthAndGrouping) {
  struct Row {
    // A reference is enough here, as the pattern constants have static storage and outlive the
    // table.
    const NumberPattern& constant;
    std::string_view text;
    int width;
    bool grouped;
  };
  const Row kRows[] = {
      // clang-format off
      // constant                 text              width  grouped
      {kDirectoryNumberPattern,   "##",             2,     false},
      {kFileSubtotalPattern,      "###,###",        7,     true},
      {kRunningFileTotalPattern,  "#,###,###",      9,     true},
      {kByteFieldPattern,         "#,###,###,###",  13,    true},
      // clang-format on
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.text);
    // Parsing the text again beside the constant ties both to the same expected numbers, so
    // changing a report column's pattern fails here even if the parser is right.
    const NumberPattern parsed(row.text);
    EXPECT_EQ(parsed.width(), row.width);
    EXPECT_EQ(parsed.grouped(), row.grouped);
    EXPECT_EQ(row.constant.width(), row.width);
    EXPECT_EQ(row.constant.grouped(), row.grouped);
  }
  // Where the comma stands does not move the grouping.
  EXPECT_EQ(formatNumberField(NumberPattern("#########,"), 1234567), " 1,234,567");
}

TEST(NumberFieldTest, RefusesEmptyAndOverlongPatterns) {
  // 25 is the first length past the limit. The 30 commas show that a text made only of grouping
  // characters is refused for its length too.
  for (const std::string& text : {std::string(), std::string(25, '#'), std::string(30, ',')}) {
    SCOPED_TRACE(text.size());
    try {
      NumberPattern pattern(text);
      // Reached only when the constructor did not throw. The explicit try block lets the handler
      // look at the error code as well as the type.
      ADD_FAILURE() << "accepted, width " << pattern.width();
    } catch (const RunError& error) {
      EXPECT_EQ(error.code(), ErrorCode::kIllegalFunctionCall);
    }
  }
  // The longest accepted length, so the limit is pinned from both sides.
  EXPECT_EQ(NumberPattern(std::string(24, '#')).width(), 24);
}

// The plain definition: decimal text of the value with commas inserted, then
// padded to the width or, if longer, put behind a "%".
std::string referenceField(int width, bool grouped, std::int32_t value) {
  // Widened first because the magnitude of the smallest value, 2147483648, has no 32-bit signed
  // form.
  const std::int64_t wide = value;
  std::string digits = std::to_string(wide < 0 ? -wide : wide);
  if (grouped) {
    // Going from right to left keeps the positions still to come valid after an insertion:
    // "1234567" becomes "1234,567" at 4, then "1,234,567" at 1. The test at > 0 keeps "999" from
    // getting a leading comma.
    for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3) digits.insert(at, ",");
  }
  // The sign joins after the commas are in, so it is never counted as a digit: -123456 gives
  // "-123,456", not "-,123,456".
  const std::string body = (value < 0 ? "-" : "") + digits;
  const auto size = static_cast<int>(body.size());
  return size <= width ? std::string(width - size, ' ') + body : "%" + body;
}

std::vector<std::int32_t> sweepValues() {
  using Limits = std::numeric_limits<std::int32_t>;
  std::vector<std::int32_t> values = {
      0, Limits::min(), Limits::min() + 1, Limits::max(), -32768, -32767, 32767, 32768};
  // The 64-bit counter can step past the last power in range, 1000000000, to 10000000000 and end
  // the loop without overflow. Each power brings its two neighbours, such as 999, 1000 and 1001,
  // where the digit count and the commas change.
  for (std::int64_t power = 1; power <= Limits::max(); power *= 10) {
    for (std::int64_t edge : {power - 1, power, power + 1}) {
      values.push_back(static_cast<std::int32_t>(edge));
      values.push_back(static_cast<std::int32_t>(-edge));
    }
  }
  // A fixed seed makes a failing run repeatable with the same library.
  std::mt19937 random(20240611);
  std::uniform_int_distribution<std::int32_t> any(Limits::min(), Limits::max());
  for (int i = 0; i < 2000; ++i) {
    const std::int32_t value = any(random);
    values.push_back(value);
    // Shifted down too, so that every digit count is well covered.
    values.push_back(value >> (i % 31));
  }
  return values;
}

TEST(NumberFieldTest, EveryWidthMatchesPlainDefinition) {
  const std::vector<std::int32_t> values = sweepValues();
  for (int width = 1; width <= NumberPattern::kMaxWidth; ++width) {
    for (bool grouped : {false, true}) {
      std::string text(width, '#');
      // The index is valid at every width; at width 1 it replaces the only character, leaving the
      // pattern ",".
      if (grouped) text[width / 2] = ',';
      SCOPED_TRACE(text);
      const NumberPattern pattern(text);
      for (std::int32_t value : values) {
        // ASSERT rather than EXPECT ends the test at the first mismatch, instead of reporting up
        // to thousands for one mistake.
        ASSERT_EQ(formatNumberField(pattern, value), referenceField(width, grouped, value))
            << "value " << value;
      }
    }
  }
}

}  // namespace
}  // namespace voltally
