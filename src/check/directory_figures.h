// The figures of one directory as its line shows them, and what they should
// have been: its number beside the others', and the running totals past
// their limits. The check's walk over the directories takes each
// directory's line through it, in the report's order.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "check/check_context.h"

namespace voltally::check {

class DirectoryFigures {
 public:
  explicit DirectoryFigures(CheckContext& context) : context_(context) {}

  // Takes the current record's line, its subtotals and `files` counted, into
  // the running totals, with the findings of its figures; resets the
  // subtotals.
  void check(const std::string& name, std::int64_t files);

 private:
  void checkNumber(const std::string& name);
  void checkTotals(const std::string& name, std::int64_t files);

  CheckContext& context_;
  std::map<std::int16_t, int> numbered_;  // printed number, first record with it
  std::int64_t exact_bytes_ = 0;
  bool told_byte_total_ = false;
};

}  // namespace voltally::check
