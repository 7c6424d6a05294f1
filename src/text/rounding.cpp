#include "text/rounding.h"

#include <cmath>
#include <limits>

#include "text/run_error.h"

namespace voltally {
namespace {

// From 2^52 on every double is a whole number.
constexpr double kAllWhole = 4503599627370496.0;

// `number` rounded to nearest, halves to even, for |number| < 2^52. The
// comparison with floor + 0.5 is exact there, unlike number - floor.
double roundHalfEven(double number) {
  const double below = std::floor(number);
  const double half = below + 0.5;
  if (number < half) return below;
  if (number > half) return below + 1.0;
  return std::fmod(below, 2.0) == 0.0 ? below : below + 1.0;
}

// The rounded value, tested against the range of T; NaN fails the first test.
template <typename T>
T roundInto(double number) {
  // A whole number in range, as every sum of file sizes is, needs no rounding.
  if (number >= std::numeric_limits<T>::min() && number <= std::numeric_limits<T>::max()) {
    const auto whole = static_cast<T>(number);
    if (static_cast<double>(whole) == number) return whole;
  }
  if (!(std::fabs(number) < kAllWhole)) throw RunError(ErrorCode::kOverflow);
  const double rounded = roundHalfEven(number);
  if (rounded < std::numeric_limits<T>::min() || rounded > std::numeric_limits<T>::max()) {
    throw RunError(ErrorCode::kOverflow);
  }
  return static_cast<T>(rounded);
}

}  // namespace

std::int16_t roundToInteger(double number) { return roundInto<std::int16_t>(number); }

std::int32_t roundToLong(double number) { return roundInto<std::int32_t>(number); }

}  // namespace voltally
