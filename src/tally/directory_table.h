// DirectoryTable holds the host's file directories as cut from its directory
// list file, numbered from 1 in file order. The directory list stage fills it;
// the directory stage walks it.
#pragma once

#include <cstdint>
#include <vector>

#include "text/text.h"

namespace voltally {

struct DirectoryRecord {
  Text file_name;    // up to 30 characters, padding blanks kept
  Text description;  // up to 35 characters, padding blanks kept
};

class DirectoryTable {
 public:
  // Stores record `number` (from 1), growing the table as needed: the table
  // keeps every record the list yields.
  void set(int number, DirectoryRecord record) {
    if (static_cast<std::size_t>(number) > records_.size()) records_.resize(number);
    records_[number - 1] = std::move(record);
  }
  const DirectoryRecord& record(int number) const { return records_[number - 1]; }

 private:
  std::vector<DirectoryRecord> records_;
};

}  // namespace voltally
