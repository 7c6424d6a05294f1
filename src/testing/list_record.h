// One record of the host's directory list file, as the tests write them: the
// listing's name padded to the record's first 60 bytes (its 30 bytes of path
// with it), the description padded to 35, and the check byte after them.
#pragma once

#include <string>

#include "tally/board_format.h"

namespace voltally {

inline std::string listRecord(std::string name, std::string description, char check = '\x01') {
  name.resize(kRecordDescriptionAt - 1, ' ');
  description.resize(kRecordDescriptionLength, ' ');
  return name + description + check;
}

}  // namespace voltally
