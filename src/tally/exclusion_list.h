// ExclusionList holds the configuration's exclusion entries, numbered from 1,
// with room for ten. The configuration stage fills it; the exclusion rule
// reads it.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "text/text.h"

namespace voltally {

class ExclusionList {
 public:
  static constexpr int kCapacity = 10;

  // Entries past the tenth are read from the file but not kept.
  void set(int number, std::string_view entry) {
    if (number >= 1 && number <= kCapacity) entries_[number - 1] = Text(entry);
  }
  // Entry `number`, 1 to kCapacity.
  const Text& entry(int number) const { return entries_[number - 1]; }

 private:
  std::array<Text, kCapacity> entries_;
};

}  // namespace voltally
