/*
 * Checks the text functions with tables of chosen cases and, for several of them, with sweeps
 * against a plain definition of the same operation. codeRaisedBy runs a call and turns a RunError
 * into an optional code, which the tables compare with the expected one. Tables that expect errors
 * start the destination as "old" and assign inside the call, so they also show that a raise leaves
 * the old value in place. Literals with a NUL inside carry the sv suffix, since a plain literal
 * would end at that byte when made into a view.
 */
#include "text/text_functions.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "text/run_error.h"

namespace voltally {
namespace {

using namespace std::string_view_literals;

constexpr std::optional<ErrorCode> kNone;
constexpr std::optional<ErrorCode> kIllegal = ErrorCode::kIllegalFunctionCall;

// The code of the RunError that `operation` raises, if it raises one.
template <typename Operation>
std::optional<ErrorCode> codeRaisedBy(Operation operation) {
  try {
    // Other exception types are not caught, so a stray std::bad_alloc or std::out_of_range fails
    // the test instead of passing as "no error".
    operation();
  } catch (const RunError& error) {
    return error.code();
  }
  return std::nullopt;
}

// The pair 4 and -1 matters for order: the start is past the end of "ABC", so a function that
// returned early for that would miss the bad length.
TEST(MidTextTest, Table) {
  struct Row {
    std::string_view text;
    std::int16_t start;
    std::int16_t length;
    std::string_view result;
    std::optional<ErrorCode> error;
  };
  // clang-format off
  const Row kRows[] = {
      // text        start    length   result       error
      {"ABC",        3,       5,       "C",         kNone},
      {"ABC",        1,       3,       "ABC",       kNone},
      {"ABC",        2,       1,       "B",         kNone},
      {"ABC",        2,       0,       "",          kNone},
      {"ABC",        4,       1,       "",          kNone},
      {"ABC",        32767,   32767,   "",          kNone},
      {"ABC",        1,       32767,   "ABC",       kNone},
      {"",           1,       1,       "",          kNone},
      {"A\0\xC4"sv,  2,       2,       "\0\xC4"sv,  kNone},
      // a bad argument raises even where the result would be empty
      {"ABC",        0,       1,       "",          kIllegal},
      {"ABC",        -1,      1,       "",          kIllegal},
      {"ABC",        1,       -1,      "",          kIllegal},
      {"ABC",        4,       -1,      "",          kIllegal},
      {"",           0,       0,       "",          kIllegal},
      {"ABC",        -32768,  -32768,  "",          kIllegal},
  };
  // clang-format on
  for (const Row& row : kRows) {
    SCOPED_TRACE(testing::Message() << '"' << row.text << "\" " << row.start << ' ' << row.length);
    Text result = "old";
    EXPECT_EQ(codeRaisedBy([&] { result = midText(row.text, row.start, row.length); }), row.error);
    // The row's own result is not used when an error is expected; a raise must leave "old".
    EXPECT_EQ(result, row.error ? "old"sv : row.result);
    // The view holds the same bytes, where they lie in the text.
    EXPECT_EQ(codeRaisedBy([&] { midView(row.text, row.start, row.length); }), row.error);
    // A second, unguarded call, so it is made only for rows that do not raise.
    if (!row.error) {
      const std::string_view view = midView(row.text, row.start, row.length);
      EXPECT_EQ(view, row.result);
      // An empty view may hold a null pointer, as midView's does for a start past the end, so only
      // a view with bytes has an address to compare.
      if (!view.empty()) {
        // Shows that midView points into the caller's text and copies nothing; start 3 lies 2
        // bytes in.
        EXPECT_EQ(view.data(), row.text.data() + row.start - 1);
      }
    }
  }
}

// Covers the two-argument overload, which passes 32767 as the length; a start of 6 in "ABCDE" is
// just past the end and gives the empty text, not an error.
TEST(MidTextTest, OmittedLengthRunsToTheEnd) {
  struct Row {
    std::string_view text;
    std::int16_t start;
    std::string_view result;
    std::optional<ErrorCode> error;
  };
  // clang-format off
  const Row kRows[] = {
      // text      startresult   error
      {"ABCDE",  4,  "DE",     kNone},
      {"ABCDE",  1,  "ABCDE",  kNone},
      {"ABCDE",  5,  "E",      kNone},
      {"ABCDE",  6,  "",       kNone},
      {"",       1,  "",       kNone},
      {"ABCDE",  0,  "",       kIllegal},
  };
  // clang-format on
  for (const Row& row : kRows) {
    SCOPED_TRACE(testing::Message() << '"' << row.text << "\" " << row.start);
    Text result = "old";
    EXPECT_EQ(codeRaisedBy([&] { result = midText(row.text, row.start); }), row.error);
    EXPECT_EQ(result, row.error ? "old"sv : row.result);
  }
}

// The largest start and length the 16-bit parameters can hold, on a text of exactly that size.
TEST(MidTextTest, LongestTextWhole) {
  const Text longest(kMaxTextLength, 'x');
  EXPECT_EQ(midText(longest, 1), longest);
  EXPECT_EQ(midText(longest, 32767), "x");
  // Start 2 plus 32767 reaches past the end, so the length is clipped to the 32766 bytes that
  // remain.
  EXPECT_EQ(midText(longest, 2, 32767).size(), kMaxTextLength - 1);
}

// Every start and length around a short text, against the byte-by-byte rule.
TEST(MidTextTest, SweepAgainstPlainDefinition) {
  const std::string_view text = "ABCDE";
  for (int start = -2; start <= 8; ++start) {
    for (int length = -2; length <= 8; ++length) {
      SCOPED_TRACE(testing::Message() << start << ' ' << length);
      std::optional<ErrorCode> expected_error;
      Text expected;
      // Bad arguments leave `expected` empty, which matches `result` because a raise skips its
      // assignment.
      if (start < 1 || length < 0) {
        expected_error = ErrorCode::kIllegalFunctionCall;
      } else {
        // Start 4 and length 5 walk positions 4 to 8; only 4 and 5 lie in "ABCDE", so the result
        // is "DE". A length of 0 makes the loop run no times.
        for (int position = start; position <= start + length - 1; ++position) {
          if (position <= static_cast<int>(text.size())) expected += text[position - 1];
        }
      }
      Text result;
      EXPECT_EQ(codeRaisedBy([&] {
                  result = midText(text, static_cast<std::int16_t>(start),
                                   static_cast<std::int16_t>(length));
                }),
                expected_error);
      EXPECT_EQ(result, expected);
    }
  }
}

// A count past the end takes the whole text, and blanks inside the count are kept, as "AB  " with
// 3 shows. The last row puts -1 on an empty text, so the sign must be tested even when there is
// nothing to cut.
TEST(LeftTextTest, Table) {
  struct Row {
    std::string_view text;
    std::int16_t count;
    std::string_view result;
    std::optional<ErrorCode> error;
  };
  // clang-format off
  const Row kRows[] = {
      // text     countresult  error
      {"ABC",   19,  "ABC",  kNone},
      {"ABC",   3,   "ABC",  kNone},
      {"ABC",   2,   "AB",   kNone},
      {"ABC",   0,   "",     kNone},
      {"",      5,   "",     kNone},
      {"AB  ",  3,   "AB ",  kNone},
      {"ABC",   -1,  "",     kIllegal},
      {"",      -1,  "",     kIllegal},
  };
  // clang-format on
  for (const Row& row : kRows) {
    SCOPED_TRACE(testing::Message() << '"' << row.text << "\" " << row.count);
    Text result = "old";
    EXPECT_EQ(codeRaisedBy([&] { result = leftText(row.text, row.count); }), row.error);
    EXPECT_EQ(result, row.error ? "old"sv : row.result);
  }
}

// In "AB\t " the blank goes and the trim stops at the tab. In "A B " the inner blank stays,
// because only the run at the end is removed.
TEST(TrimRightTest, Table) {
  struct Row {
    std::string_view text;
    std::string_view result;
  };
  // clang-format off
  const Row kRows[] = {
      // text      result
      {"AB  ",     "AB"},
      {"  ",       ""},
      {"",         ""},
      {" A",       " A"},
      {"AB\t",     "AB\t"},
      {"AB\t ",    "AB\t"},
      {"A B ",     "A B"},
      {"AB\0 "sv,  "AB\0"sv},
  };
  // clang-format on
  for (const Row& row : kRows) {
    SCOPED_TRACE(testing::Message() << '"' << row.text << '"');
    EXPECT_EQ(trimRight(row.text), row.result);
  }
}

// Each byte value as the last byte: only byte 32 goes.
TEST(TrimRightTest, SweepLastByte) {
  for (int code = 0; code < 256; ++code) {
    SCOPED_TRACE(code);
    // The loop counts in int because a char counter could not reach 256 to end it.
    const char byte = static_cast<char>(code);
    const Text text = Text("A") + byte;
    const Text expected = code == ' ' ? Text("A") : text;
    EXPECT_EQ(trimRight(text), expected);
    // Blanks after the byte must go without taking the byte too, except when it is itself a blank
    // and belongs to the run.
    EXPECT_EQ(trimRight(text + "   "), expected);
  }
}

// The limit applies to the trimmed result. With no blanks to remove, 32768 bytes remain and
// makeText refuses them by size, before it allocates; one byte less is accepted.
TEST(TrimRightTest, TextPastTheLimitHasNoStorage) {
  const std::string oversized(kMaxTextLength + 1, 'A');
  EXPECT_EQ(codeRaisedBy([&] { trimRight(oversized); }), ErrorCode::kOutOfStringSpace);
  EXPECT_EQ(trimRight(std::string_view(oversized).substr(1)).size(), kMaxTextLength);
}

// "C:\DIRS\DIR5" holds "DIR" at 4 and at 9, and the first one counts. "AAAB" with "AAB" needs the
// search to go back after a partial match: the try at 1 fails on its third byte, and the match
// starts at 2.
TEST(FindTextTest, Table) {
  struct Row {
    std::string_view text;
    std::string_view pattern;
    std::int16_t position;
  };
  // clang-format off
  const Row kRows[] = {
      // text                 pattern    position
      {"",                "DIR",    0},
      {"X",               "",       1},
      {"",                "",       0},
      {"file.zip",        ".ZIP",   0},
      {"FILE.ZIP",        ".ZIP",   5},
      {"C:\\DIRS\\DIR5",  "DIR",    4},
      {"DI",              "DIR",    0},
      {"DIR",             "DIR",    1},
      {"XDIR",            "DIR",    2},
      {"AAAB",            "AAB",    2},
      {"A\0B"sv,          "\0B"sv,  2},
      {"\xC4\xB3\xC4",    "\xB3",   2},
  };
  // clang-format on
  for (const Row& row : kRows) {
    SCOPED_TRACE(testing::Message() << '"' << row.text << "\" \"" << row.pattern << '"');
    EXPECT_EQ(findText(row.text, row.pattern), row.position);
  }
}

// 32767 is the largest position an int16_t can return, so this is the edge of the cast in
// findText. The single 'y' rules out an earlier match.
TEST(FindTextTest, PatternAtTheLastPositionOfTheLongestText) {
  Text longest(kMaxTextLength, 'x');
  longest.back() = 'y';
  EXPECT_EQ(findText(longest, "y"), 32767);
  EXPECT_EQ(findText(longest, "xy"), 32766);
}

// Every text of up to 4 bytes and pattern of up to 3 bytes over {a, b},
// against the plain definition.
TEST(FindTextTest, SweepAgainstPlainDefinition) {
  std::vector<Text> words = {""};
  // The list grows while it is read: each word adds itself with 'a' and with 'b', giving 1 + 2 + 4
  // + 8 + 16 = 31 words in order of length. The loop can therefore stop at the first word of 4
  // bytes. It uses an index because push_back may move the elements and make iterators invalid.
  for (std::size_t i = 0; i < words.size() && words[i].size() < 4; ++i) {
    words.push_back(words[i] + 'a');
    words.push_back(words[i] + 'b');
  }
  for (const Text& text : words) {
    for (const Text& pattern : words) {
      if (pattern.size() > 3) continue;
      SCOPED_TRACE(testing::Message() << '"' << text << "\" \"" << pattern << '"');
      int expected = 0;
      // Without this guard an empty pattern would match the empty text at p = 0 and give 1.
      if (!text.empty()) {
        // Written as a sum because text.size() - pattern.size() would wrap around for a pattern
        // longer than the text. `expected == 0` ends the loop at the first match.
        for (std::size_t p = 0; p + pattern.size() <= text.size() && expected == 0; ++p) {
          if (text.compare(p, pattern.size(), pattern) == 0) expected = static_cast<int>(p) + 1;
        }
      }
      EXPECT_EQ(findText(text, pattern), expected);
    }
  }
}

TEST(CharCodeTest, EveryByteGivesItsUnsignedCode) {
  for (int code = 0; code < 256; ++code) {
    SCOPED_TRACE(code);
    const char byte = static_cast<char>(code);
    // A view of one char with no terminator after it, so charCode must rely on the length. From
    // 128 on, a signed char would come out negative without the unsigned cast.
    EXPECT_EQ(charCode(std::string_view(&byte, 1)), code);
    // Bytes after the first must not change the code.
    EXPECT_EQ(charCode(Text(1, byte) + "A"), code);
  }
}

TEST(CharCodeTest, EmptyTextIsIllegal) {
  EXPECT_EQ(codeRaisedBy([] { charCode(""); }), ErrorCode::kIllegalFunctionCall);
}

// The empty text with a count of 0 is an error, though no byte would be needed; the same count
// with a byte present gives the empty text.
TEST(RepeatCharTest, Table) {
  struct Row {
    std::int16_t count;
    std::string_view text;
    // An owning Text, unlike the views in the other tables, because some rows build their result
    // in a temporary that a view would outlive.
    Text result;
    std::optional<ErrorCode> error;
  };
  // clang-format off
  const Row kRows[] = {
      // count text      result             error
      {75,     "\xC4",   Text(75, '\xC4'),  kNone},
      {0,      "\xC4",   "",                kNone},
      {1,      "AB",     "A",               kNone},
      {3,      "\0A"sv,  Text(3, '\0'),     kNone},
      {32767,  "=",      Text(32767, '='),  kNone},
      {3,      "",       "",                kIllegal},
      {0,      "",       "",                kIllegal},
      {-1,     "A",      "",                kIllegal},
  };
  // clang-format on
  for (const Row& row : kRows) {
    SCOPED_TRACE(testing::Message() << row.count << " \"" << row.text << '"');
    Text result = "old";
    EXPECT_EQ(codeRaisedBy([&] { result = repeatChar(row.count, row.text); }), row.error);
    // Both branches are Text here, as row.result is no view.
    EXPECT_EQ(result, row.error ? Text("old") : row.result);
  }
}

}  // namespace
}  // namespace voltally
