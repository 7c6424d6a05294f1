// Fuzz harness of numericValue and the two roundings. Any text: no crash, no
// undefined behaviour, only the signals 6 and 13. A plain decimal text (an
// optional sign, digits with at most one point and at least one digit, an
// optional E exponent of one to three digits, nothing else, at most 255 bytes
// and at most 18 significant digits) must give the correctly rounded value of
// std::from_chars, 0 for a mantissa of zeros, and signal 6 from a magnitude
// of DBL_MAX up. Each rounding must return std::nearbyint's value (ties to
// even in the default environment) when that is in range, and raise 6
// otherwise; the first eight bytes, taken as a double, are rounded too, so
// that NaN, infinities and huge values reach the roundings.
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "text/numeric_value.h"
#include "text/rounding.h"
#include "text/run_error.h"

namespace {

using voltally::ErrorCode;
using voltally::RunError;

[[noreturn]] void fail(std::string_view text, const char* what) {
  std::fprintf(stderr, "\"%.*s\": %s\n", static_cast<int>(text.size()), text.data(), what);
  std::abort();
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

struct PlainDecimal {
  bool zero_mantissa = false;
  bool beyond_one =
      false;  // the first significant digit stands left of the point after the exponent
};

// The text's form when it is a plain decimal as above; nothing otherwise.
std::optional<PlainDecimal> plainDecimal(std::string_view text) {
  if (text.size() > 255) return std::nullopt;
  std::size_t i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  int digits = 0;
  int points = 0;
  int first_significant = -1;  // index among the digits
  int last_significant = -1;
  int digits_before_point = 0;
  for (; i < text.size() && (isDigit(text[i]) || text[i] == '.'); ++i) {
    if (text[i] == '.') {
      if (++points > 1) return std::nullopt;
      continue;
    }
    if (points == 0) ++digits_before_point;
    if (text[i] != '0') {
      if (first_significant < 0) first_significant = digits;
      last_significant = digits;
    }
    ++digits;
  }
  if (digits == 0) return std::nullopt;
  int exponent = 0;
  if (i < text.size() && (text[i] == 'E' || text[i] == 'e')) {
    ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    int exponent_digits = 0;
    for (; i < text.size() && isDigit(text[i]); ++i, ++exponent_digits) {
      if (exponent_digits < 3) exponent = exponent * 10 + (text[i] - '0');
    }
    if (exponent_digits < 1 || exponent_digits > 3) return std::nullopt;
    if (negative) exponent = -exponent;
  }
  if (i != text.size()) return std::nullopt;
  PlainDecimal plain;
  plain.zero_mantissa = first_significant < 0;
  if (!plain.zero_mantissa) {
    if (last_significant - first_significant + 1 > 18) return std::nullopt;
    plain.beyond_one = digits_before_point - first_significant + exponent > 0;
  }
  return plain;
}

void checkPlainDecimal(std::string_view text, const PlainDecimal& plain,
                       std::optional<double> value, std::optional<ErrorCode> signal) {
  if (plain.zero_mantissa) {
    if (!value || *value != 0 || std::signbit(*value)) fail(text, "a zero mantissa must give +0");
    return;
  }
  std::string_view digits = text[0] == '+' ? text.substr(1) : text;
  double expected = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), expected);
  if (end != digits.data() + digits.size()) fail(text, "from_chars did not take the whole text");
  const bool overflow =
      error == std::errc::result_out_of_range ? plain.beyond_one : std::fabs(expected) >= DBL_MAX;
  if (overflow) {
    if (signal != ErrorCode::kOverflow) fail(text, "a magnitude of DBL_MAX or more must raise 6");
    return;
  }
  if (error == std::errc::result_out_of_range) expected = 0;  // too small for a double
  if (!value) fail(text, "a plain decimal in range raised");
  if (*value != expected) {
    std::fprintf(stderr, "expected %.17g, got %.17g\n", expected, *value);
    fail(text, "not the correctly rounded value");
  }
}

template <typename Integer, typename Round>
void checkRounding(std::string_view text, double number, Round round) {
  const double nearest = std::nearbyint(number);
  const bool in_range = std::isfinite(nearest) && nearest >= std::numeric_limits<Integer>::min() &&
                        nearest <= std::numeric_limits<Integer>::max();
  try {
    const Integer rounded = round(number);
    if (!in_range) fail(text, "a rounding out of range returned");
    if (std::fabs(static_cast<double>(rounded) - number) > 0.5) fail(text, "rounded too far");
    if (static_cast<double>(rounded) != nearest) fail(text, "rounded, not to the nearest even");
  } catch (const RunError& error) {
    if (error.code() != ErrorCode::kOverflow) fail(text, "a rounding raised another code than 6");
    if (in_range) fail(text, "a rounding in range raised");
  }
}

void checkRoundings(std::string_view text, double number) {
  checkRounding<std::int16_t>(text, number, voltally::roundToInteger);
  checkRounding<std::int32_t>(text, number, voltally::roundToLong);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(bytes), size);
  std::optional<double> value;
  std::optional<ErrorCode> signal;
  try {
    value = voltally::numericValue(text);
  } catch (const RunError& error) {
    signal = error.code();
    if (error.code() != ErrorCode::kOverflow && error.code() != ErrorCode::kTypeMismatch) {
      fail(text, "numericValue raised another code than 6 or 13");
    }
  }
  if (value && !std::isfinite(*value)) fail(text, "numericValue returned a value not finite");
  if (const std::optional<PlainDecimal> plain = plainDecimal(text)) {
    checkPlainDecimal(text, *plain, value, signal);
  }
  if (value) checkRoundings(text, *value);
  if (size >= sizeof(double)) {
    double raw;
    std::memcpy(&raw, bytes, sizeof raw);
    checkRoundings(text, raw);
  }
  return 0;
}
