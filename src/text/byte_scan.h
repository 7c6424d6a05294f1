// Scans over byte ranges for the hot loops of reading listings: where a line
// ends, where a run of NUL bytes ends, and whether a line names one of a set
// of file extensions. Each runs with the widest vectors the processor offers
// (AVX2, SSE2, or eight bytes at a time in plain C++ elsewhere), picked once at
// start. InputChannel and the directory scan use them; tests run every level
// against plain loops.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string_view>

#include "text/byte_scan_kernels.h"

namespace voltally::scan {

enum class Level : std::uint8_t { kPortable, kSse2, kAvx2 };

// The levels this build and processor can run, the portable one first and the
// one in use at start last.
std::span<const Level> availableLevels();
Level currentLevel();
// Runs every scan at `level`, one of availableLevels(), from now on: for tests
// and benchmarks, which compare the levels.
void useLevel(Level level);

namespace detail {
extern const Kernels* kernels;
}

// The first byte of [from, to) that is NUL, LF, CR or Ctrl-Z (1Ah), or `to`:
// the bytes that end a line or change how it reads. Reads nothing outside the
// range.
inline const char* findLineStop(const char* from, const char* to) {
  return detail::kernels->find_line_stop(from, to);
}

// The first byte of [from, to) that is not NUL, or `to`.
inline const char* skipNulBytes(const char* from, const char* to) {
  return detail::kernels->skip_nul_bytes(from, to);
}

// A set of up to eight extensions, each a "." and three bytes (".ZIP"),
// searched for all at once: a "." followed by a possible second byte is a
// candidate, and only candidates are compared with the keys, so a text full of
// dots or of near misses stays fast.
class ExtensionSet {
 public:
  // Every extension is four bytes and begins with "."; at least one, at most
  // eight.
  ExtensionSet(std::initializer_list<std::string_view> extensions);

  // True when one of the extensions stands anywhere in `text`, byte for byte.
  bool foundIn(std::string_view text) const {
    return detail::kernels->has_key(text.data(), text.size(), keys_);
  }

 private:
  KeySet keys_;
};

}  // namespace voltally::scan
