// The scans with 16-byte NEON vectors: every 64-bit ARM processor has them,
// and a 32-bit one may. This file alone is compiled for NEON on 32-bit ARM,
// and byte_scan.cpp offers its kernels only where the processor runs them.
#include "text/byte_scan_kernels.h"

#if (defined(__ARM_NEON) || defined(__ARM_NEON__)) && defined(__BYTE_ORDER__) && \
    __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
#include <arm_neon.h>

#include "text/byte_scan_vector.h"

namespace voltally::scan {
namespace {

struct Neon {
  using Vector = uint8x16_t;
  struct KeyVectors {
    uint32x4_t low;
    uint32x4_t high;
  };
  using Mask = std::uint64_t;
  static constexpr int kWidth = 16;
  // NEON has no instruction that gathers one bit a byte; narrowing each
  // 16-bit lane of a comparison by four bits leaves four of each byte's bits
  // in one 64-bit word, in two instructions. The highest of each four stands
  // for the byte.
  static constexpr int kBitsPerByte = 4;
  static constexpr Mask kAllBytes = 0x8888888888888888;

  static Vector load(const char* at) { return vld1q_u8(reinterpret_cast<const std::uint8_t*>(at)); }
  static Vector broadcast(char byte) { return vdupq_n_u8(static_cast<std::uint8_t>(byte)); }
  static Vector equal(Vector a, Vector b) { return vceqq_u8(a, b); }
  static Vector either(Vector a, Vector b) { return vorrq_u8(a, b); }
  static Mask bits(Vector v) {
    const uint8x8_t narrowed = vshrn_n_u16(vreinterpretq_u16_u8(v), 4);
    return vget_lane_u64(vreinterpret_u64_u8(narrowed), 0) & kAllBytes;
  }

  // One bit a byte of four comparisons: each byte keeps the bit of its place
  // in its eight, and pairwise sums add eight such bytes into one.
  static std::uint64_t bitsOf64(const Vector (&compared)[4]) {
    static constexpr std::uint8_t kPlaces[16] = {1, 2, 4, 8, 16, 32, 64, 128,
                                                 1, 2, 4, 8, 16, 32, 64, 128};
    const uint8x16_t places = vld1q_u8(kPlaces);
    const uint8x16_t a = vandq_u8(compared[0], places);
    const uint8x16_t b = vandq_u8(compared[1], places);
    const uint8x16_t c = vandq_u8(compared[2], places);
    const uint8x16_t d = vandq_u8(compared[3], places);
#if defined(__aarch64__)
    const uint8x16_t fours = vpaddq_u8(vpaddq_u8(a, b), vpaddq_u8(c, d));
    const uint8x16_t eights = vpaddq_u8(fours, fours);
    return vgetq_lane_u64(vreinterpretq_u64_u8(eights), 0);
#else
    const auto pairs = [](uint8x16_t v) { return vpadd_u8(vget_low_u8(v), vget_high_u8(v)); };
    const uint8x8_t eights = vpadd_u8(vpadd_u8(pairs(a), pairs(b)), vpadd_u8(pairs(c), pairs(d)));
    return vget_lane_u64(vreinterpret_u64_u8(eights), 0);
#endif
  }

  static KeyVectors loadKeys(const std::uint32_t* keys) {
    return {vld1q_u32(keys), vld1q_u32(keys + 4)};
  }
  static bool keysMatch(int word, const KeyVectors& keys) {
    const uint32x4_t broadcast_word = vdupq_n_u32(static_cast<std::uint32_t>(word));
    const uint32x4_t matches =
        vorrq_u32(vceqq_u32(broadcast_word, keys.low), vceqq_u32(broadcast_word, keys.high));
    const uint32x2_t halves = vorr_u32(vget_low_u32(matches), vget_high_u32(matches));
    return vget_lane_u64(vreinterpret_u64_u32(halves), 0) != 0;
  }
};

}  // namespace

const Kernels* neonKernels() { return &VectorScans<Neon>::kKernels; }

}  // namespace voltally::scan

#else

namespace voltally::scan {
const Kernels* neonKernels() { return nullptr; }
}  // namespace voltally::scan

#endif
