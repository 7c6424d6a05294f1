// Scans over byte ranges for the hot loops of reading listings: where a line
// ends, where a run of NUL bytes ends, and whether a line names one of a set
// of file extensions. Each runs with the widest vectors the processor offers
// (AVX2 or SSE2 on x86, NEON on ARM, or eight bytes at a time in plain C++
// elsewhere), picked once at start; a build may cap the level
// (VOLTALLY_SCAN_LEVEL). InputChannel and the directory scan use them; tests
// run every level against plain loops.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <span>
#include <string_view>

#include "text/byte_scan_kernels.h"

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#elif defined(__aarch64__) || defined(_M_ARM64)
#include <arm_neon.h>
#endif

namespace voltally::scan {

// In rising order of width within each family of processors.
enum class Level : std::uint8_t { kPortable, kSse2, kAvx2, kNeon };

// The levels this build and processor can run, the portable one first and the
// one in use at start last.
std::span<const Level> availableLevels();
Level currentLevel();
// Runs every scan at `level`, one of availableLevels(), from now on: for tests
// and benchmarks, which compare the levels.
void useLevel(Level level);

namespace detail {
extern const Kernels* kernels;

// Whether four bytes, as loaded from memory, are one of the set's keys:
// compared with all eight, which costs less than a branch on each.
inline bool isKey(std::uint32_t word, const KeySet& set) {
  return (word == set.keys[0]) | (word == set.keys[1]) | (word == set.keys[2]) |
         (word == set.keys[3]) | (word == set.keys[4]) | (word == set.keys[5]) |
         (word == set.keys[6]) | (word == set.keys[7]);
}
}  // namespace detail

// The first byte of [from, to) that is NUL, LF, CR or Ctrl-Z (1Ah), or `to`:
// the bytes that end a line or change how it reads. Reads nothing outside the
// range.
inline const char* findLineStop(const char* from, const char* to) {
  return detail::kernels->find_line_stop(from, to);
}

// What a reader of many lines needs to know of 64 * `count` bytes at `at`,
// which must all be readable, one bit a byte in words of 64 (bit i of word w
// for byte 64 * w + i): in `ends` the carriage returns that end lines, in
// `stops` those and the bytes that change a line (NUL, Ctrl-Z, and a line feed
// that does not directly follow a carriage return). Found for a whole stretch
// at once, they let the reader find each line's end, or pass over many lines,
// without a scan that waits for the line before. In `dots`, the bytes "."
// where an extension of an ExtensionSet may start. `cr_before` says whether
// the byte before `at` is a carriage return; the result, whether the last
// byte is.
inline bool findLineWords(const char* at, std::size_t count, std::uint64_t* ends,
                          std::uint64_t* stops, std::uint64_t* dots, bool cr_before) {
  return detail::kernels->line_words(at, count, ends, stops, dots, cr_before);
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
  // Every extension is four bytes, begins with "." and holds none of the
  // bytes that end or change a line (NUL, LF, CR, Ctrl-Z); at least one, at
  // most eight.
  ExtensionSet(std::initializer_list<std::string_view> extensions);

  // True when one of the extensions stands anywhere in `text`, byte for byte.
  bool foundIn(std::string_view text) const {
    return text.size() >= 4 &&
           findIn(text.data(), text.data() + text.size()) != text.data() + text.size();
  }

  // Where the first extension in [from, to) starts, or `to`.
  const char* findIn(const char* from, const char* to) const {
    return detail::kernels->find_key(from, to, keys_);
  }

  // True when one of the extensions starts at `at`, whose four bytes must be
  // readable: for a reader that knows where the dots are. All eight are
  // compared at once, in a vector where every processor of the family has one.
  bool startsAt(const char* at) const {
    std::uint32_t word;
    std::memcpy(&word, at, sizeof word);
#if defined(__SSE2__) || defined(_M_X64)
    const __m128i words = _mm_set1_epi32(static_cast<int>(word));
    const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(keys_.keys));
    const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(keys_.keys + 4));
    return _mm_movemask_epi8(
               _mm_or_si128(_mm_cmpeq_epi32(words, low), _mm_cmpeq_epi32(words, high))) != 0;
#elif defined(__aarch64__) || defined(_M_ARM64)
    const uint32x4_t words = vdupq_n_u32(word);
    const uint32x4_t matches = vorrq_u32(vceqq_u32(words, vld1q_u32(keys_.keys)),
                                         vceqq_u32(words, vld1q_u32(keys_.keys + 4)));
    return vmaxvq_u32(matches) != 0;
#else
    return detail::isKey(word, keys_);
#endif
  }

 private:
  KeySet keys_;
};

}  // namespace voltally::scan
