/*
 * Checks numericValue and its fast path readPlainWholeNumber in two ways. Tables of fixed rows
 * pair a text with the exact double or the error code it must give, and checkRows runs them so
 * that a failing row is reported without stopping the rest. Two randomized tests then compare the
 * fast path with the general reading, using the general one as the reference. A "#" appended to a
 * text forces that general reading, because it changes no value but is not a byte the fast path
 * accepts. The tests share only constants and helpers, so they can run in any order.
 */
#include "text/numeric_value.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <string_view>

#include "text/run_error.h"

namespace voltally {
namespace {

using namespace std::string_view_literals;

// Holds no code, so it equals the still empty `error` in checkRows when nothing was raised.
constexpr std::optional<ErrorCode> kNone;
constexpr std::optional<ErrorCode> kOverflow = ErrorCode::kOverflow;
constexpr std::optional<ErrorCode> kMismatch = ErrorCode::kTypeMismatch;

// A magnitude that rounds to this value already raises kOverflow, so the largest result a row can
// expect is the double just below it, std::nextafter(kMax, 0.0).
constexpr double kMax = std::numeric_limits<double>::max();
// The smallest positive subnormal, about 4.94E-324. Half of it lies between
// 2.4703282292062327E-324 and 2.4703282292062328E-324, so the first of these texts must round to 0
// and the second up to this value.
constexpr double kTrueMin = std::numeric_limits<double>::denorm_min();

// One table line. `error` decides how the row is judged: when it is empty the result must equal
// `value`, otherwise that code must be raised.
struct Row {
  // Does not own its bytes. A std::string used here must be a named object that outlives the
  // table; a temporary would leave the view dangling.
  std::string_view text;
  // Not read when `error` is set; the tables put 0 there.
  double value;
  std::optional<ErrorCode> error;
};

// Checks every row: its value bit for bit (so a zero must be +0.0), or the
// code it raises and that the destination keeps its old value.
void checkRows(const Row* rows, std::size_t count) {
  for (const Row* row = rows; row != rows + count; ++row) {
    SCOPED_TRACE(testing::Message() << '"' << row->text << '"');
    // A marker that survives when numericValue throws, since the assignment below then never
    // happens. The row "&-7" really does return -7, but there the comparison of codes still tells
    // a result from an error.
    double result = -7.0;
    std::optional<ErrorCode> error;
    // Only RunError is caught. An exception of another type leaves the loop and GoogleTest reports
    // the whole test as failed.
    try {
      result = numericValue(row->text);
    } catch (const RunError& raised) {
      error = raised.code();
    }
    // Comparing the optionals covers a missing error, an unexpected one and a wrong code at once,
    // since an empty optional equals only another empty one.
    EXPECT_EQ(error, row->error);
    const double expected = row->error ? -7.0 : row->value;
    // Exact equality on purpose, not a tolerance: a result one unit off in the last place is a
    // rounding error these tables must catch.
    EXPECT_EQ(result, expected);
    // Needed because 0.0 == -0.0 is true; without it a "-0" that came back as negative zero would
    // pass.
    EXPECT_EQ(std::signbit(result), std::signbit(expected));
  }
}

// Takes the row count from the array type, so a table can grow or shrink without a number to keep
// in step.
template <std::size_t N>
void checkRows(const Row (&rows)[N]) {
  checkRows(rows, N);
}

// The row with a zero byte needs the sv suffix: converted from a plain literal, the view would
// stop at that byte and be empty. Its literal is split in two because "\012" would be a single
// octal escape, a line feed. The six-byte rows "  1234" and "      " are taken by
// readBlanksThenDigits, while "   12 " is refused there for its trailing blank and read by the
// byte loop after it.
TEST(NumericValueTest, DecimalForm) {
  // clang-format off
  const Row kRows[] = {
      // text         value   error
      {"1234",        1234,   kNone},
      {"  1234",      1234,   kNone},
      {"\t\n 1234",   1234,   kNone},
      {"12 34",       1234,   kNone},
      {"1\t2\n3\r4",  1234,   kNone},
      {"123,456",     123,    kNone},
      {"",            0,      kNone},
      {"      ",      0,      kNone},
      {"ABC",         0,      kNone},
      {"\0" "12"sv,   0,      kNone},
      {"-5",          -5,     kNone},
      {"+5",          5,      kNone},
      {"- 5",         -5,     kNone},
      {"--5",         0,      kNone},
      {"12-3",        12,     kNone},
      {"12+3",        12,     kNone},
      {"1.5",         1.5,    kNone},
      {"1 . 5",       1.5,    kNone},
      {".5",          0.5,    kNone},
      {"5.",          5,      kNone},
      {".",           0,      kNone},
      {"1.2.3",       1.2,    kNone},
      {"0.005",       0.005,  kNone},
      {"007",         7,      kNone},
      {"   12 ",      12,     kNone},
      // a carriage return is passed over inside the number, not skipped before it
      {"\r12",        12,     kNone},
      {"\r&H1F",      0,      kMismatch},
      {"\n&H1F",      31,     kNone},
  };
  // clang-format on
  checkRows(kRows);
}

// 4294967301 is 2^32 + 5, so an exponent that wrapped at 32 bits would turn "1E4294967301" into
// 100000 instead of raising kOverflow. In "1E2E3" the second letter ends the number and is then
// looked at as a type character, where it has no effect.
TEST(NumericValueTest, Exponent) {
  // clang-format off
  const Row kRows[] = {
      // text                             value    error
      {"1.5E3",                           1500,    kNone},
      {"1e5",                             100000,  kNone},
      {"1D3",                             1000,    kNone},
      {"1d-2",                            0.01,    kNone},
      {"2E+2",                            200,     kNone},
      {"1E 3",                            1000,    kNone},
      {"1 E - 3",                         0.001,   kNone},
      {"12E",                             12,      kNone},
      {"12E-",                            12,      kNone},
      {"12e+",                            12,      kNone},
      {"12EX3",                           12,      kNone},
      {"1E2E3",                           100,     kNone},
      {"E5",                              0,       kNone},
      {"1E308",                           1e308,   kNone},
      {"9E999",                           0,       kOverflow},
      {"-9E999",                          0,       kOverflow},
      {"1E-400",                          0,       kNone},
      // the exponent's magnitude stops at 32,767 and cannot overflow an int
      {"1E32767",                         0,       kOverflow},
      {"1E99999999999999999999",          0,       kOverflow},
      {"1E-99999999999999999999",         0,       kNone},
      {"1E4294967301",                    0,       kOverflow},
      {"1E-4294967301",                   0,       kNone},
      {".00000000000000000001E-32767",    0,       kNone},
      {"100000000000000000000000E32767",  0,       kOverflow},
      // no significant digit: +0 whatever the sign and exponent
      {"0E99999",                         0,       kNone},
      {"-0",                              0,       kNone},
      {"-0.000E-5",                       0,       kNone},
      {"-1E-400",                         0,       kNone},
  };
  // clang-format on
  checkRows(kRows);
}

// Cases that a running floating-point sum of the digits gets wrong; the value
// must be the once-rounded decimal.
TEST(NumericValueTest, CorrectlyRounded) {
  // clang-format off
  const Row kRows[] = {
      // text                      value                        error
      {"0.1",                      0.1,                         kNone},
      {"0.3",                      0.3,                         kNone},
      {"9007199254740993",         9007199254740992.0,          kNone},
      {"9007199254740995",         9007199254740996.0,          kNone},
      {"123456789012345.678",      123456789012345.678,         kNone},
      {"2.2250738585072011E-308",  2.2250738585072011e-308,     kNone},
      {"1E-320",                   1e-320,                      kNone},
      {"4.9406564584124654E-324",  kTrueMin,                    kNone},
      {"2.4703282292062328E-324",  kTrueMin,                    kNone},
      {"2.4703282292062327E-324",  0,                           kNone},
      {"1.7976931348623155E308",   std::nextafter(kMax, 0.0),   kNone},
      {"-1.7976931348623155E308",  -std::nextafter(kMax, 0.0),  kNone},
      {"1.7976931348623157E308",   0,                           kOverflow},
      {"-1.7976931348623157E308",  0,                           kOverflow},
      {"1.8E308",                  0,                           kOverflow},
      // digits past the 18th count as zeros: dropped, not rounded
      {"123456789012345678901",    123456789012345678e3,        kNone},
      {"9007199254740993.001",     9007199254740992.0,          kNone},
      {"1.000000000000000112",     1.0,                         kNone},
  };
  // clang-format on
  checkRows(kRows);
}

// The width is chosen after any negation. "&HFFFF" gives the word FFFFh, whose upper half is 0, so
// it is read as 16 bits and is -1. "&H-8000" gives FFFF8000h, whose upper half is not 0, so it is
// read as 32 bits and is -32768.
TEST(NumericValueTest, BaseForm) {
  // clang-format off
  const Row kRows[] = {
      // text            value           error
      {"&H1F",           31,             kNone},
      {"&h1f",           31,             kNone},
      {"  &H1F",         31,             kNone},
      {"&17",            15,             kNone},
      {"&O17",           15,             kNone},
      {"&o17",           15,             kNone},
      {"&18",            1,              kNone},
      {"&O8",            0,              kNone},
      {"&H1G",           1,              kNone},
      {"&H",             0,              kNone},
      {"&",              0,              kNone},
      {"&X1",            0,              kNone},
      {"&H 1F",          0,              kNone},
      {"&H1 F",          1,              kNone},
      {"&H+1F",          31,             kNone},
      {"&-7",            -7,             kNone},
      {"&HFFFF",         -1,             kNone},
      {"&H8000",         -32768,         kNone},
      {"&H7FFF",         32767,          kNone},
      {"&H10000",        65536,          kNone},
      {"&HFFFFFFFF",     -1,             kNone},
      {"&H80000000",     -2147483648.0,  kNone},
      {"&O37777777777",  -1,             kNone},
      {"&HFFFF&",        65535,          kNone},
      {"&H-1",           -1,             kNone},
      {"&H-8000",        -32768,         kNone},
      // more than 32 bits keeps the low 32
      {"&H123456789",    0x23456789,     kNone},
      {"&H1FFFFFFFF",    -1,             kNone},
      {"&O77777777777",  -1,             kNone},
  };
  // clang-format on
  checkRows(kRows);
}

// For "%" the base form must pass two tests. "&HFFFF%" is 65535 as written and -1 as a result, and
// both are in range. "&HFFFFFFFF%" also results in -1 but is 4294967295 as written, so it raises.
// A blank before the "%" matters too: "12 %" passes over it and tests the "%", while "&H1F %" ends
// at the blank and ignores what follows.
TEST(NumericValueTest, TypeCharacter) {
  // clang-format off
  const Row kRows[] = {
      // text                        value           error
      {"1.5#",                       1.5,            kNone},
      {"1.5!",                       1.5,            kNone},
      {"1E400#",                     0,              kOverflow},
      {"12$",                        12,             kNone},
      {"12%",                        12,             kNone},
      {"12 %",                       12,             kNone},
      {"0%",                         0,              kNone},
      {"-0%",                        0,              kNone},
      {"000000000000000000000012%",  12,             kNone},
      {"32767%",                     32767,          kNone},
      {"-32768%",                    -32768,         kNone},
      {"32768%",                     0,              kMismatch},
      {"-32769%",                    0,              kMismatch},
      {"40000%",                     0,              kMismatch},
      {"1.5%",                       0,              kMismatch},
      {"1.%",                        0,              kMismatch},
      {"1E2%",                       0,              kMismatch},
      {"1E%",                        0,              kMismatch},
      {"%",                          0,              kMismatch},
      {"-%",                         0,              kMismatch},
      {"40000&",                     40000,          kNone},
      {"2147483647&",                2147483647,     kNone},
      {"-2147483648&",               -2147483648.0,  kNone},
      {"2147483648&",                0,              kMismatch},
      {"-2147483649&",               0,              kMismatch},
      {"12345678901&",               0,              kMismatch},
      {"1234567890123456789012&",    0,              kMismatch},
      {"1.5&",                       0,              kMismatch},
      // the type test comes before the range test
      {"9E999%",                     0,              kMismatch},
      {"9E999&",                     0,              kMismatch},
      // base form: the very next byte, and the value as written
      {"&HFFFF%",                    -1,             kNone},
      {"&H8000%",                    -32768,         kNone},
      {"&H-1%",                      -1,             kNone},
      {"&H10000%",                   0,              kMismatch},
      {"&HFFFFFFFF%",                0,              kMismatch},
      {"&H7FFFFFFF&",                2147483647,     kNone},
      {"&H-80000000&",               -2147483648.0,  kNone},
      {"&H80000000&",                0,              kMismatch},
      {"&HFFFFFFFF&",                0,              kMismatch},
      {"&H123456789&",               0,              kMismatch},
      {"&H123456789%",               0,              kMismatch},
      {"&H1F #",                     31,             kNone},
      {"&H1F %",                     31,             kNone},
      {"&H%",                        0,              kMismatch},
      {"&&",                         0,              kMismatch},
      {"&H1F!",                      31,             kNone},
  };
  // clang-format on
  checkRows(kRows);
}

// At most 255 bytes are examined, counted after the skipped leading blanks
// (decimal form) or after the prefix (base form).
TEST(NumericValueTest, ExaminesAtMost255Bytes) {
  // 256 bytes in all: the "2" is the 255th and still counts, the "3" is the 256th and does not,
  // hence 12.
  const std::string ones_then_blanks = "1" + std::string(253, ' ') + "23";
  // The window holds the 1 and 254 zeros. Of these 255 digits 18 are kept and the other 237 only
  // raise the scale, which gives 1e254.
  const std::string many_zeros = "1" + std::string(300, '0');
  const std::string leading = std::string(300, ' ') + "12";
  // After the prefix the 1 is byte 255 here and byte 256 in hex_255, so only this one reads it.
  const std::string hex_254 = "&H" + std::string(254, '0') + "1";
  const std::string hex_255 = "&H" + std::string(255, '0') + "1";
  // The "%" is byte 255 and rejects the number for its point. With one more zero, in type_at_256,
  // it falls outside the window and 1.5 is returned.
  const std::string type_at_255 = std::string(251, '0') + "1.5%";
  const std::string type_at_256 = std::string(252, '0') + "1.5%";
  // clang-format off
  const Row kRows[] = {
      // text             value   error
      {ones_then_blanks,  12,     kNone},
      {many_zeros,        1e254,  kNone},
      {leading,           12,     kNone},
      {hex_254,           1,      kNone},
      {hex_255,           0,      kNone},
      {type_at_255,       0,      kMismatch},
      {type_at_256,       1.5,    kNone},
  };
  // clang-format on
  checkRows(kRows);
}

// Texts of digits and blanks alone, as file sizes are, take a shorter road.
// A "#" after the number changes nothing but keeps the text off that road, so
// the two values must agree bit for bit.
TEST(NumericValueTest, DigitsAndBlanksAgreeWithTheGeneralReading) {
  // Holds only bytes that the decimal form reads or passes over, so no text here can raise an
  // error. Zeros are repeated to make leading zeros common.
  const std::string alphabet = "0000123456789    \t\r\n";
  // The seed is fixed and the draws use plain remainders, not a standard distribution whose
  // results vary between libraries, so a failure comes back with the same texts.
  std::mt19937 random(19920215);
  for (int i = 0; i < 100000; ++i) {
    // Mostly 0 to 23 bytes, which falls on both sides of the 15-digit limit; every hundredth text
    // may reach 299 bytes and so pass the 255-byte limit.
    std::string text(random() % (i % 100 == 0 ? 300 : 24), ' ');
    for (char& byte : text) byte = alphabet[random() % alphabet.size()];
    SCOPED_TRACE(testing::Message() << '"' << text << '"');
    const double plain = numericValue(text);
    const double general = numericValue(text + "#");
    // Stops at the first disagreement, so one defect does not print thousands of failures.
    ASSERT_EQ(plain, general);
    ASSERT_EQ(std::signbit(plain), std::signbit(general));
  }
}

// The plain reading takes what the general one takes, or refuses; six bytes,
// a size field's width, have a road of their own, so they are tried most.
TEST(NumericValueTest, PlainWholeNumbersAreThoseOfTheGeneralReading) {
  // The marks sit close to accepted bytes in the bit tests of readBlanksThenDigits: "!" is one
  // above the blank, "/" and ":" stand on either side of the digits, and ")" and "@" share their
  // low four bits with "9" and "0".
  const std::string alphabet = "0123456789      \t!)@/:";
  std::mt19937 random(19920216);
  for (int i = 0; i < 200000; ++i) {
    std::string text(i % 4 == 0 ? random() % 24 : 6, ' ');
    for (char& byte : text) byte = alphabet[random() % alphabet.size()];
    // Mostly blanks then digits, the usual size field.
    if (i % 2 == 0 && text.size() == 6) {
      // From 0 to 6 blanks, so fields of digits only and of blanks only both occur.
      const std::size_t blanks = random() % 7;
      for (std::size_t j = 0; j < 6; ++j) text[j] = j < blanks ? ' ' : "0123456789"[random() % 10];
    }
    SCOPED_TRACE(testing::Message() << '"' << text << '"');
    // The plain reading never yields a negative number, so a -1 afterwards proves that nothing was
    // stored.
    std::int64_t value = -1;
    const bool plain = readPlainWholeNumber(text, value);
    const auto digits =
        std::count_if(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
    // Checks refusals as well as acceptances. Leading zeros count towards the 15 digits, so
    // sixteen zeros are refused although their value is 0. The set lists no carriage return or
    // line feed because the alphabet has none; adding either there means adding it here.
    ASSERT_EQ(plain, text.find_first_not_of("0123456789 \t") == std::string::npos && digits <= 15);
    if (plain) {
      // numericValue takes the plain road itself; "#" keeps it off.
      ASSERT_EQ(static_cast<double>(value), numericValue(text + "#"));
    } else {
      ASSERT_EQ(value, -1);  // untouched
    }
  }
}

}  // namespace
}  // namespace voltally
