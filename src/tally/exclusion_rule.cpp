#include "tally/exclusion_rule.h"

#include <algorithm>

#include "text/numeric_value.h"
#include "text/rounding.h"
#include "text/text_functions.h"

namespace voltally {

Text directoryNumberText(std::string_view directory_file_name) {
  const std::int16_t dir_position = findText(directory_file_name, "DIR");
  return midText(directory_file_name, static_cast<std::int16_t>(dir_position + 3), 2);
}

Text directoryMatchForm(std::string_view directory_file_name) {
  return trimRight(directoryNumberText(directory_file_name));
}

std::int16_t printedDirectoryNumber(std::string_view directory_file_name) {
  return roundToInteger(numericValue(directoryNumberText(directory_file_name)));
}

bool isExcluded(std::string_view directory_file_name, const ExclusionList& exclusions,
                std::int16_t item_count) {
  const Text match_form = directoryMatchForm(directory_file_name);
  const int entries_in_force = std::min<int>(item_count - 1, ExclusionList::kCapacity);
  for (int number = 1; number <= entries_in_force; ++number) {
    if (midText(exclusions.entry(number), 4) == match_form) return true;
  }
  return false;
}

}  // namespace voltally
