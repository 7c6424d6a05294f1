#include "tally/exclusion_rule.h"

#include <algorithm>

#include "text/numeric_value.h"
#include "text/rounding.h"
#include "text/text_functions.h"

namespace voltally {

namespace {

constexpr std::int16_t kToTheEnd = 32767;

// The directory number text where it lies in the name. The exclusion test
// reads it there, so that the steps between two directories make no text and
// can raise nothing.
std::string_view numberTextIn(std::string_view directory_file_name) {
  const std::int16_t dir_position = findText(directory_file_name, "DIR");
  return midView(directory_file_name, static_cast<std::int16_t>(dir_position + 3), 2);
}

std::string_view withoutTrailingBlanks(std::string_view text) {
  const std::size_t last = text.find_last_not_of(' ');
  return text.substr(0, last == std::string_view::npos ? 0 : last + 1);
}

}  // namespace

// At most two bytes: these texts never need storage of their own.
Text directoryNumberText(std::string_view directory_file_name) {
  return Text(numberTextIn(directory_file_name));
}

Text directoryMatchForm(std::string_view directory_file_name) {
  return Text(withoutTrailingBlanks(numberTextIn(directory_file_name)));
}

std::int16_t printedDirectoryNumber(std::string_view directory_file_name) {
  return roundToInteger(numericValue(directoryNumberText(directory_file_name)));
}

bool isExcluded(std::string_view directory_file_name, const ExclusionList& exclusions,
                std::int16_t item_count) {
  const std::string_view match_form = withoutTrailingBlanks(numberTextIn(directory_file_name));
  const int entries_in_force = std::min<int>(item_count - 1, ExclusionList::kCapacity);
  for (int number = 1; number <= entries_in_force; ++number) {
    if (midView(exclusions.entry(number), 4, kToTheEnd) == match_form) return true;
  }
  return false;
}

}  // namespace voltally
