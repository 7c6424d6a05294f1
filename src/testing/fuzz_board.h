// A board in memory made from one fuzz input, as the harness of a whole run
// reads it: byte 0 bit 0, there is no VOLTALLY.CFG; bits 1-4, the largest
// host read of every file (an index into kLargestReads). The rest, split at
// "~~~": the configuration, the file DIRLIST, then the files DIR1, DIR2, ...
// in the root folder, the working directory (drive C:). The fuzz harness and
// the tests that run its corpus share it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "testing/memory_file_system.h"

namespace voltally::testing {

inline constexpr std::size_t kUnlimitedReads = static_cast<std::size_t>(-1);
inline constexpr std::size_t kLargestReads[16] = {
    kUnlimitedReads, 1, 2, 3, 7, 64, 95, 96, 97, 255, 511, 512, 513, 1000, 4, 5};

// Adds the files of `input` to `files`; false for an input too short to say
// anything.
inline bool addFuzzBoard(platform::MemoryFileSystem& files, std::string_view input) {
  constexpr std::string_view kSeparator = "~~~";
  if (input.empty()) return false;
  const auto flags = static_cast<std::uint8_t>(input[0]);
  std::string_view rest = input.substr(1);
  for (std::size_t part = 0;; ++part) {
    const std::size_t at = rest.find(kSeparator);
    const std::string_view bytes = rest.substr(0, at);
    if (part > 0 || (flags & 1) == 0) {
      const std::string path = part == 0   ? std::string("/VOLTALLY.CFG")
                               : part == 1 ? std::string("/DIRLIST")
                                           : "/DIR" + std::to_string(part - 1);
      files.addFile(path, std::string(bytes));
      files.limitReads(path, kLargestReads[(flags >> 1) & 0x0F]);
    }
    if (at == std::string_view::npos) return true;
    rest.remove_prefix(at + kSeparator.size());
  }
}

}  // namespace voltally::testing
