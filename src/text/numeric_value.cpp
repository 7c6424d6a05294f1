#include "text/numeric_value.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <limits>
#include <system_error>

#include "text/run_error.h"

namespace voltally {
namespace {

constexpr std::size_t kMaxExamined = 255;
constexpr int kMaxKeptDigits = 18;
constexpr int kMaxExponent = 32767;
constexpr int kEnd = -1;  // peek() past the last examined byte

bool isDigit(int c) { return c >= '0' && c <= '9'; }
bool isLeadingBlank(int c) { return c == ' ' || c == '\t' || c == '\n'; }
bool isPassedOver(int c) { return isLeadingBlank(c) || c == '\r'; }
bool isExponentLetter(int c) { return c == 'E' || c == 'e' || c == 'D' || c == 'd'; }

// The value of `c` as a digit of `base` (8 or 16), or -1.
int baseDigit(int c, int base) {
  if (c >= '0' && c <= '7') return c - '0';
  if (base == 8) return -1;
  if (isDigit(c)) return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The examined bytes of the text, read one at a time. Clipping the view to the
// 255 examined bytes makes the limit an ordinary end of text.
class Cursor {
 public:
  Cursor(std::string_view text, std::size_t from)
      : bytes_(text.substr(std::min(from, text.size()), kMaxExamined)) {}

  int peek() const {
    return pos_ < bytes_.size() ? static_cast<unsigned char>(bytes_[pos_]) : kEnd;
  }
  void advance() { ++pos_; }
  void passOver() {
    while (isPassedOver(peek())) advance();
  }
  // Takes a sign if one stands here; true for "-".
  bool takeSign() {
    const int c = peek();
    if (c != '+' && c != '-') return false;
    advance();
    return c == '-';
  }

 private:
  std::string_view bytes_;
  std::size_t pos_ = 0;
};

// A type character of "&" or "%" asks for a whole number of 32 or 16 bits.
// `whole_long` says the number has a digit, no point or exponent letter, and
// a written value in the signed 32-bit range; `value` is its result then.
void checkTypeCharacter(int type_char, bool whole_long, std::int64_t value) {
  if (type_char == '&' && !whole_long) raiseRunError(ErrorCode::kTypeMismatch);
  if (type_char == '%' && !(whole_long && value >= std::numeric_limits<std::int16_t>::min() &&
                            value <= std::numeric_limits<std::int16_t>::max())) {
    raiseRunError(ErrorCode::kTypeMismatch);
  }
}

bool fitsLong(std::int64_t value) {
  return value >= std::numeric_limits<std::int32_t>::min() &&
         value <= std::numeric_limits<std::int32_t>::max();
}

// A decimal number as read: value = (-1)^negative * digits * 10^(scale + exponent).
struct DecimalNumber {
  bool negative = false;
  bool any_digit = false;
  bool point = false;
  bool exponent_letter = false;
  char digits[kMaxKeptDigits] = {};  // significant digits; the first is not 0
  int kept_digits = 0;
  int scale = 0;     // at most 255 in magnitude
  int exponent = 0;  // at most kMaxExponent in magnitude
  int type_char = kEnd;
};

void addDigit(DecimalNumber& number, int c) {
  number.any_digit = true;
  if (c == '0' && number.kept_digits == 0) {
    if (number.point) --number.scale;
    return;
  }
  if (number.kept_digits < kMaxKeptDigits) {
    number.digits[number.kept_digits++] = static_cast<char>(c);
    if (number.point) --number.scale;
  } else if (!number.point) {
    ++number.scale;  // a dropped digit before the point still counts as a zero
  }
}

void readMantissa(Cursor& cursor, DecimalNumber& number) {
  for (;; cursor.advance()) {
    cursor.passOver();
    const int c = cursor.peek();
    if (isDigit(c)) {
      addDigit(number, c);
    } else if (c == '.' && !number.point) {
      number.point = true;
    } else {
      return;
    }
  }
}

void readExponent(Cursor& cursor, DecimalNumber& number) {
  if (!isExponentLetter(cursor.peek())) return;
  number.exponent_letter = true;
  cursor.advance();
  cursor.passOver();
  const bool negative = cursor.takeSign();
  int magnitude = 0;
  for (;; cursor.advance()) {
    cursor.passOver();
    const int c = cursor.peek();
    if (!isDigit(c)) break;
    magnitude = std::min(magnitude * 10 + (c - '0'), kMaxExponent);
  }
  number.exponent = negative ? -magnitude : magnitude;
}

DecimalNumber readDecimal(Cursor& cursor) {
  DecimalNumber number;
  cursor.passOver();
  number.negative = cursor.takeSign();
  readMantissa(cursor, number);
  readExponent(cursor, number);
  number.type_char = cursor.peek();
  return number;
}

// The signed whole value of a number written with no point and no exponent,
// when it lies in the 32-bit range. With digits dropped the kept 18 alone are
// past that range, so they decide.
bool wholeLongValue(const DecimalNumber& number, std::int64_t& value) {
  if (!number.any_digit || number.point || number.exponent_letter) return false;
  std::int64_t magnitude = 0;
  for (int i = 0; i < number.kept_digits; ++i)
    magnitude = magnitude * 10 + (number.digits[i] - '0');
  value = number.negative ? -magnitude : magnitude;
  return fitsLong(value);
}

// One correctly rounded conversion of the exact decimal, never a sum of digits.
double decimalValue(const DecimalNumber& number) {
  if (number.kept_digits == 0) return 0.0;
  const int exponent = number.scale + number.exponent;  // |scale| <= 255: no overflow
  // The value lies in [10^order, 10^(order+1)).
  const int order = number.kept_digits - 1 + exponent;
  if (order > std::numeric_limits<double>::max_exponent10) raiseRunError(ErrorCode::kOverflow);
  // Below 10^-324 is below half the smallest subnormal.
  if (order < -325) return 0.0;
  char buffer[kMaxKeptDigits + 16];
  std::memcpy(buffer, number.digits, static_cast<std::size_t>(number.kept_digits));
  char* end = buffer + number.kept_digits;
  *end++ = 'e';
  end = std::to_chars(end, buffer + sizeof buffer, exponent).ptr;
  double magnitude = 0.0;
  const auto [ptr, error] = std::from_chars(buffer, end, magnitude);
  if (error == std::errc::result_out_of_range) {
    if (order >= 0) raiseRunError(ErrorCode::kOverflow);
    return 0.0;  // underflow to zero; subnormal results come back without an error
  }
  if (magnitude >= std::numeric_limits<double>::max()) raiseRunError(ErrorCode::kOverflow);
  return number.negative ? -magnitude : magnitude;
}

double readDecimalValue(std::string_view text, std::size_t from) {
  Cursor cursor(text, from);
  const DecimalNumber number = readDecimal(cursor);
  std::int64_t value = 0;
  const bool whole_long = wholeLongValue(number, value);
  checkTypeCharacter(number.type_char, whole_long, value);
  return decimalValue(number);
}

// `from` is the index of the "&".
double readBaseValue(std::string_view text, std::size_t from) {
  const int selector = from + 1 < text.size() ? static_cast<unsigned char>(text[from + 1]) : kEnd;
  int base = 8;
  std::size_t digits_from = from + 1;  // any other selector is read again
  if (selector == 'H' || selector == 'h') {
    base = 16;
    ++digits_from;
  } else if (selector == 'O' || selector == 'o') {
    ++digits_from;
  }
  const int shift = base == 16 ? 4 : 3;

  Cursor cursor(text, digits_from);
  const bool negative = cursor.takeSign();
  bool any_digit = false;
  // Digits past 32 bits have no set value; keeping the low 32 is our choice.
  bool wide = false;
  std::uint32_t bits = 0;
  for (int digit = baseDigit(cursor.peek(), base); digit >= 0;
       cursor.advance(), digit = baseDigit(cursor.peek(), base)) {
    any_digit = true;
    if ((bits >> (32 - shift)) != 0) wide = true;
    bits = (bits << shift) | static_cast<std::uint32_t>(digit);
  }
  const int next = cursor.peek();

  const std::uint32_t word = negative ? 0u - bits : bits;
  const std::int32_t value = (next != '&' && (word >> 16) == 0) ? static_cast<std::int16_t>(word)
                                                                : static_cast<std::int32_t>(word);
  const std::int64_t written = negative ? -static_cast<std::int64_t>(bits) : bits;
  checkTypeCharacter(next, any_digit && !wide && fitsLong(written), value);
  return value;
}

}  // namespace

double numericValue(std::string_view text) {
  std::int64_t plain;
  if (readPlainWholeNumber(text, plain)) return static_cast<double>(plain);
  std::size_t start = 0;
  while (start < text.size() && isLeadingBlank(static_cast<unsigned char>(text[start]))) ++start;
  if (start < text.size() && text[start] == '&') return readBaseValue(text, start);
  return readDecimalValue(text, start);
}

}  // namespace voltally
