// The numeric value of a text: the number written at the start of a byte
// string, as the listing reader takes a file size and the exclusion rule a
// directory number. Allocates nothing; tests call it directly.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "text/zero_bytes.h"

namespace voltally {

// Reads a number from the start of `text` and returns it; whatever follows
// the number is ignored, so a text with no number gives 0.
//
// Decimal form. Leading blanks, tabs and line feeds are skipped. After them,
// blanks, tabs, line feeds and carriage returns are passed over wherever they
// stand ("12 34" reads as 1234), and at most 255 bytes are examined. Then come
// an optional sign, digits with at most one decimal point (a second point ends
// the number), and an optional exponent: E or D in either case, an optional
// sign and digits. The letter without digits means an exponent of 0; the
// exponent's magnitude stops growing at 32,767. Digits after the 18th
// significant one count as zeros: they move the point, their values are
// dropped, never rounded. The result is the number so read, rounded once to
// the nearest double (ties to even).
//   numericValue("  1234") == 1234    numericValue("123,456") == 123
//   numericValue("12-3") == 12        numericValue("12E") == 12
//   numericValue("1E-400") == 0       numericValue("") == 0
// A mantissa without a non-zero digit gives +0.0 whatever its sign and
// exponent; so does a value too small for a double, while a value in the
// subnormal range gives the nearest subnormal.
//
// Base form: "&H" (either case) and hex digits, or "&O" (either case) or a
// bare "&" and octal digits, after an optional sign. Nothing is passed over
// here; the 255 bytes count from the first byte after the prefix. The digits
// form an unsigned 32-bit number, negated in two's complement after "-"; it is
// read as a signed 16-bit number when its upper 16 bits are 0 and no "&"
// follows, otherwise as a signed 32-bit number. Digits that need more than 32
// bits keep the low 32 bits.
//   numericValue("&HFFFF") == -1      numericValue("&HFFFF&") == 65535
//   numericValue("&H10000") == 65536  numericValue("&17") == 15
//   numericValue("&H") == 0
//
// Type character: the byte at which the number ended (in the decimal form
// after anything passed over) is looked at once more. "#" and "!" change
// nothing. "&" raises RunError kTypeMismatch (13) unless the number has a
// digit, no decimal point, no exponent letter, and its value as written (the
// digits with their sign, for the base form taken as unsigned) lies in the
// signed 32-bit range. "%" raises kTypeMismatch (13) unless, in addition, the
// result lies in -32,768 to 32,767.
//   numericValue("12%") == 12         numericValue("&HFFFF%") == -1
//   "40000%", "1.5%", "&H10000%", "&HFFFFFFFF%" raise kTypeMismatch (13).
//
// Raises kOverflow (6) when the rounded magnitude is at least the largest
// finite double: "9E999" and "1.7976931348623157E308" both raise. The type
// character is tested first, so "9E999%" raises kTypeMismatch (13).
//
// Unlike strtod: no locale, no leading "0x", no "inf" or "nan", white space
// inside the number, a D exponent, 18 significant digits, an exponent cap, a
// positive zero for "-0", and an error instead of HUGE_VAL.
double numericValue(std::string_view text);

namespace detail {
// The class of each byte for readPlainWholeNumber: a digit's value, kPassed
// for the bytes passed over, kOther for any byte that ends the plain reading.
inline constexpr std::uint8_t kPassed = 10;
inline constexpr std::uint8_t kOther = 11;
inline constexpr std::array<std::uint8_t, 256> kPlainClasses = [] {
  std::array<std::uint8_t, 256> classes{};
  classes.fill(kOther);
  for (int digit = 0; digit < 10; ++digit) classes['0' + digit] = static_cast<std::uint8_t>(digit);
  for (unsigned char c : {' ', '\t', '\n', '\r'}) classes[c] = kPassed;
  return classes;
}();

// The six bytes at `at` as a number when they are blanks and then digits, as
// a listing's size field nearly always is; false for any other six bytes.
// All six at once, without a branch on where the digits begin, which varies
// from line to line.
inline bool readBlanksThenDigits(const char* at, std::int64_t& value) {
  const auto head = loadLittleEndian<std::uint32_t>(at);
  const auto tail = loadLittleEndian<std::uint16_t>(at + 4);
  const std::uint64_t bytes = head | std::uint64_t{tail} << 32;  // the first byte lowest
  constexpr std::uint64_t kSix = 0x0000808080808080;             // their high bits
  constexpr std::uint64_t kAll = 0x0101010101010101;
  const std::uint64_t blanks = exactZeroBytes(bytes ^ (kAll * ' ')) & kSix;
  const std::uint64_t digits = exactZeroBytes((bytes & (kAll * 0xF0)) ^ (kAll * 0x30)) &
                               ~(((bytes & (kAll * 0x0F)) + kAll * 6) << 3) & kSix;
  if ((blanks | digits) != kSix || ((digits << 8) & blanks) != 0) return false;
  // Eight digits, the blanks read as leading zeros (a blank ORed with 10h is
  // "0") and two more of them in front, combined in three multiplications.
  std::uint64_t number = (bytes | (kAll * 0x10)) << 16 | 0x3030;
  number = ((number & (kAll * 0x0F)) * (10 * 256 + 1)) >> 8;
  number = ((number & 0x00FF00FF00FF00FF) * (100 * 65536 + 1)) >> 16;
  number = ((number & 0x0000FFFF0000FFFF) * (10000 * (std::uint64_t{1} << 32) + 1)) >> 32;
  value = static_cast<std::int64_t>(number);
  return true;
}
}  // namespace detail

// numericValue's own fast path, for the texts nearly every read gives, file
// sizes: digits and the bytes passed over (blank, tab, line feed, carriage
// return) only, at most 15 digits and 255 bytes. Such a text holds a whole
// number below 2^53, whose double numericValue returns exactly; `value` gets
// it. False, and `value` untouched, for every other text. Inline, for the
// directory scan's loop.
inline bool readPlainWholeNumber(std::string_view text, std::int64_t& value) {
  constexpr int kMaxPlainDigits = 15;
  constexpr std::size_t kMaxExamined = 255;
  if (text.size() > kMaxExamined) return false;
  if (text.size() == 6 && detail::readBlanksThenDigits(text.data(), value)) return true;
  std::int64_t digits = 0;
  int count = 0;
  for (const char byte : text) {
    const std::uint8_t c = detail::kPlainClasses[static_cast<unsigned char>(byte)];
    if (c < detail::kPassed) {
      if (++count > kMaxPlainDigits) return false;
      digits = digits * 10 + c;
    } else if (c == detail::kOther) {
      return false;
    }
  }
  value = digits;
  return true;
}

}  // namespace voltally
