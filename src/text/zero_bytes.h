// The test of eight bytes at once that the portable scans and the size field's
// reading share.
#pragma once

#include <cstdint>

namespace voltally {

// A high bit in exactly the bytes of `word` that are zero; no carry from one
// byte reaches another, so every byte is told apart.
constexpr std::uint64_t exactZeroBytes(std::uint64_t word) {
  constexpr std::uint64_t kLows = 0x7F7F7F7F7F7F7F7F;
  return ~(((word & kLows) + kLows) | word) & 0x8080808080808080;
}

}  // namespace voltally
