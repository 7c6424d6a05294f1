// The test of eight bytes at once that the portable scans and the size field's
// reading share, and the loads that give them their bytes in memory order.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace voltally {

// A high bit in exactly the bytes of `word` that are zero; no carry from one
// byte reaches another, so every byte is told apart.
constexpr std::uint64_t exactZeroBytes(std::uint64_t word) {
  constexpr std::uint64_t kLows = 0x7F7F7F7F7F7F7F7F;
  return ~(((word & kLows) + kLows) | word) & 0x8080808080808080;
}

// The sizeof(Word) bytes at `at` as a number whose lowest byte is the first
// in memory, whatever the processor's byte order, so that the lowest flag of
// a word test is the first byte's: a big-endian processor loads and swaps,
// which is one instruction there (s390x has a byte-reversed load).
template <class Word>
Word loadLittleEndian(const char* at) {
  Word word;
  std::memcpy(&word, at, sizeof word);
  if constexpr (std::endian::native == std::endian::big) {
#if defined(__GNUC__)
    if constexpr (sizeof word == 8) {
      word = __builtin_bswap64(word);
    } else if constexpr (sizeof word == 4) {
      word = __builtin_bswap32(word);
    } else if constexpr (sizeof word == 2) {
      word = __builtin_bswap16(word);
    }
#else
    Word swapped = 0;
    for (std::size_t i = 0; i < sizeof word; ++i, word >>= 8)
      swapped = swapped << 8 | (word & 0xFF);
    word = swapped;
#endif
  }
  return word;
}

}  // namespace voltally
