// The exclusion rule: a directory is known by its directory number, the two
// characters after the first "DIR" in its directory file name, and the
// configuration's exclusion entries name the numbers to leave out. The
// directory stage applies it before opening a directory file and prints the
// number in the directory line.
#pragma once

#include <cstdint>
#include <string_view>

#include "tally/exclusion_list.h"
#include "text/text.h"

namespace voltally {

// The two characters after the first "DIR" (fewer where the name ends
// sooner); without "DIR", the characters at positions 3 and 4.
Text directoryNumberText(std::string_view directory_file_name);

// The directory number text without its trailing blanks.
Text directoryMatchForm(std::string_view directory_file_name);

// The numeric value of the directory number text, rounded to an integer.
// Raises 13 for a text such as "%1" and 6 for one out of range.
std::int16_t printedDirectoryNumber(std::string_view directory_file_name);

// True when one of the entries 1 to item_count - 1 (at most the list's ten),
// from its fourth character on, equals the match form exactly.
bool isExcluded(std::string_view directory_file_name, const ExclusionList& exclusions,
                std::int16_t item_count);

}  // namespace voltally
