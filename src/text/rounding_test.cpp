/*
 * Checks the two rounding functions in two ways: tables of chosen doubles, each with its expected
 * result or error, and sweeps of quarter steps. The tables go through one helper that turns a
 * raised RunError into a value it can compare. The sweeps take their expected values from a second
 * rule worked wholly in integers, so a mistake in the floating-point steps is not repeated in the
 * expectation.
 */
#include "text/rounding.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <iomanip>
#include <limits>
#include <optional>

#include "text/run_error.h"

namespace voltally {
namespace {

constexpr std::optional<ErrorCode> kNone;
constexpr std::optional<ErrorCode> kOverflow = ErrorCode::kOverflow;

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// When `error` is set, `result` is not looked at; the tables write 0 there.
struct Row {
  double number;
  std::int64_t result;
  std::optional<ErrorCode> error;
};

// Checks every row through `round`, which returns Integer or Long.
template <typename Round, std::size_t N>
void checkRows(Round round, const Row (&rows)[N]) {
  for (const Row& row : rows) {
    // Seventeen significant digits tell any two doubles apart, so a failing 2.5000000000000004 is
    // not reported as 2.5.
    SCOPED_TRACE(testing::Message() << std::setprecision(17) << row.number);
    // A marker that no row expects as its result: it is still here after the call only if `round`
    // raised.
    std::int64_t result = -7;
    std::optional<ErrorCode> error;
    try {
      result = round(row.number);
    } catch (const RunError& raised) {
      error = raised.code();
    }
    EXPECT_EQ(error, row.error);
    EXPECT_EQ(result, row.error ? -7 : row.result);
  }
}

// The neighbours of a half matter most here: adding 0.5 to 0.49999999999999994 gives 1.0 in double
// arithmetic, so rounding by floor(number + 0.5) would fail that row.
TEST(RoundToIntegerTest, Table) {
  // clang-format off
  const Row kRows[] = {
      // number               result   error
      {2.5,                   2,       kNone},
      {3.5,                   4,       kNone},
      {-2.5,                  -2,      kNone},
      {-3.5,                  -4,      kNone},
      {0.5,                   0,       kNone},
      {-0.5,                  0,       kNone},
      {1.5,                   2,       kNone},
      {2.5000000000000004,    3,       kNone},
      {0.49999999999999994,   0,       kNone},
      {-0.49999999999999994,  0,       kNone},
      {-0.0,                  0,       kNone},
      {1e-300,                0,       kNone},
      {2.4,                   2,       kNone},
      {2.6,                   3,       kNone},
      {-2.6,                  -3,      kNone},
      // the range test is on the rounded value
      {32767.4,               32767,   kNone},
      {32766.5,               32766,   kNone},
      {32767.5,               0,       kOverflow},
      {40000,                 0,       kOverflow},
      {-32768.5,              -32768,  kNone},
      {-32768.6,              0,       kOverflow},
      {-32769,                0,       kOverflow},
      {1e300,                 0,       kOverflow},
      {kInf,                  0,       kOverflow},
      {-kInf,                 0,       kOverflow},
      {kNaN,                  0,       kOverflow},
  };
  // clang-format on
  checkRows(roundToInteger, kRows);
}

// 4294967296.0 is 2^32, which would turn into 0 if cut to 32 bits before the range test.
// 4503599627370495.5 lies just below 2^52, so it is still rounded and only then found out of
// range.
TEST(RoundToLongTest, Table) {
  // clang-format off
  const Row kRows[] = {
      // number             result        error
      {2.5,                 2,            kNone},
      {-2.5,                -2,           kNone},
      {2147483647.4,        2147483647,   kNone},
      {2147483646.5,        2147483646,   kNone},
      {2147483645.5,        2147483646,   kNone},
      {2147483647.5,        0,            kOverflow},
      {-2147483648.5,       -2147483648,  kNone},
      {-2147483647.5,       -2147483648,  kNone},
      {-2147483648.6,       0,            kOverflow},
      {4294967296.0,        0,            kOverflow},
      {4503599627370495.5,  0,            kOverflow},
      {9007199254740993.0,  0,            kOverflow},
      {kInf,                0,            kOverflow},
      {-kInf,               0,            kOverflow},
      {kNaN,                0,            kOverflow},
  };
  // clang-format on
  checkRows(roundToLong, kRows);
}

// The plain rule for a quarter-step value i / 4: its nearest whole number, a
// half to the even one.
std::int64_t nearestOfQuarters(std::int64_t quarters) {
  // Floor division, as `/` alone cuts toward zero. For -2.5, quarters is -10: below is -(13 / 4) =
  // -3 and rest is -10 + 12 = 2, a half; -3 is odd, so the result is -2.
  const std::int64_t below = quarters >= 0 ? quarters / 4 : -((-quarters + 3) / 4);
  const std::int64_t rest = quarters - below * 4;
  if (rest < 2) return below;
  if (rest > 2) return below + 1;
  // An odd negative number leaves -1, not 1, so the test must be against 0.
  return below % 2 == 0 ? below : below + 1;
}

// Every quarter step across the whole Integer range and past both ends.
TEST(RoundToIntegerTest, SweepQuarterStepsAgainstPlainRule) {
  for (std::int64_t quarters = -4 * std::int64_t{32770}; quarters <= 4 * std::int64_t{32770};
       ++quarters) {
    // Exact, as dividing by 4 changes only the exponent of the double.
    const double number = static_cast<double>(quarters) / 4;
    const std::int64_t expected = nearestOfQuarters(quarters);
    // Judged on the rounded value: -32768.5 becomes -32768 and fits, 32767.5 becomes 32768 and
    // does not.
    const bool fits = expected >= -32768 && expected <= 32767;
    try {
      const std::int16_t result = roundToInteger(number);
      ASSERT_TRUE(fits) << number;
      ASSERT_EQ(result, expected) << number;
    } catch (const RunError& error) {
      ASSERT_FALSE(fits) << number;
      ASSERT_EQ(error.code(), ErrorCode::kOverflow) << number;
    }
  }
}

// Quarter steps around both ends of the Long range.
TEST(RoundToLongTest, SweepQuarterStepsNearTheEnds) {
  // Held in 64 bits because 4 * end below goes far past the 32-bit range.
  constexpr std::int64_t kMin = std::numeric_limits<std::int32_t>::min();
  constexpr std::int64_t kMax = std::numeric_limits<std::int32_t>::max();
  for (const std::int64_t end : {kMin, kMax, std::int64_t{0}}) {
    // Ten whole numbers to either side of each end; around 0 this covers the change of sign.
    for (std::int64_t quarters = 4 * end - 40; quarters <= 4 * end + 40; ++quarters) {
      const double number = static_cast<double>(quarters) / 4;
      const std::int64_t expected = nearestOfQuarters(quarters);
      const bool fits = expected >= kMin && expected <= kMax;
      try {
        const std::int32_t result = roundToLong(number);
        ASSERT_TRUE(fits) << number;
        ASSERT_EQ(result, expected) << number;
      } catch (const RunError& error) {
        ASSERT_FALSE(fits) << number;
        ASSERT_EQ(error.code(), ErrorCode::kOverflow) << number;
      }
    }
  }
}

}  // namespace
}  // namespace voltally
