#include "report/number_field.h"

#include <cstddef>

namespace voltally {
namespace {

// Enough for the ten digits, three commas and the sign of any 32-bit value.
constexpr std::size_t kMaxBodyLength = 14;

// Unsigned negation, so that the smallest value keeps its magnitude.
std::uint32_t magnitudeOf(std::int32_t value) {
  const auto bits = static_cast<std::uint32_t>(value);
  return value < 0 ? 0u - bits : bits;
}

// Writes the body backwards from `end`, returning its first character.
char* writeBody(char* end, std::int32_t value, bool grouped) {
  std::uint32_t magnitude = magnitudeOf(value);
  char* out = end;
  int digits_in_group = 0;
  do {
    if (grouped && digits_in_group == 3) {
      *--out = ',';
      digits_in_group = 0;
    }
    *--out = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
    ++digits_in_group;
  } while (magnitude != 0);
  if (value < 0) *--out = '-';
  return out;
}

}  // namespace

Text formatNumberField(const NumberPattern& pattern, std::int32_t value) {
  char buffer[kMaxBodyLength];
  char* const end = buffer + kMaxBodyLength;
  const char* const begin = writeBody(end, value, pattern.grouped());
  const std::size_t length = static_cast<std::size_t>(end - begin);
  const auto width = static_cast<std::size_t>(pattern.width());

  Text field;
  if (length <= width) {
    field.assign(width - length, ' ');
  } else {
    field.push_back('%');
  }
  field.append(begin, length);
  return field;
}

}  // namespace voltally
