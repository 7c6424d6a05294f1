// Rounding of a Number to an Integer (16-bit) or a Long (32-bit): the only way
// a floating-point value becomes an integer in the program, used for sizes
// and directory numbers. Pure functions; tests call them directly.
#pragma once

#include <cstdint>

namespace voltally {

// `number` rounded to the nearest whole number, an exact half to the even one
// (2.5 gives 2, 3.5 gives 4, -2.5 gives -2). The range test applies to the
// rounded value: 32767.4 gives 32767, -32768.5 gives -32768.
// Raises RunError kOverflow (6) when the rounded value lies outside -32,768 to
// 32,767 (32767.5 and 40000 raise), and for NaN and infinities.
// Unlike std::lround, halves go to even, and the result never depends on the
// floating-point environment as std::nearbyint's does.
std::int16_t roundToInteger(double number);

// As roundToInteger, for the range -2,147,483,648 to 2,147,483,647:
// 2147483647.4 gives 2147483647, -2147483648.5 gives -2147483648, and
// 2147483647.5 raises kOverflow (6).
std::int32_t roundToLong(double number);

}  // namespace voltally
