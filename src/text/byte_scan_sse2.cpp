// The scans with 16-byte SSE2 vectors, which every x86-64 processor has.
#include "text/byte_scan_kernels.h"

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>

#include "text/byte_scan_vector.h"

namespace voltally::scan {
namespace {

// Supplies the SSE2 operations from which VectorScans builds the kernel table that sse2Kernels()
// hands out; a build without SSE2 returns null there instead. Comparisons give FFh for each
// matching byte and 00h for the rest, so results can be merged with either before bits packs them
// into a mask.
struct Sse2 {
  using Vector = __m128i;
  struct KeyVectors {
    __m128i low;
    __m128i high;
  };
  static constexpr int kWidth = 16;
  using Mask = unsigned;
  static constexpr int kBitsPerByte = 1;
  // Limits the mask to sixteen places: skipNulBytes inverts 32 bits, and the upper sixteen ones
  // would otherwise pass for non-NUL bytes.
  static constexpr Mask kAllBytes = 0xFFFFu;

  static Vector load(const char* at) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
  }
  static Vector broadcast(char byte) { return _mm_set1_epi8(byte); }
  static Vector equal(Vector a, Vector b) { return _mm_cmpeq_epi8(a, b); }
  static Vector either(Vector a, Vector b) { return _mm_or_si128(a, b); }
  static unsigned bits(Vector v) { return static_cast<unsigned>(_mm_movemask_epi8(v)); }
  // Reads all eight slots, four to a vector, with unaligned loads, so a KeySet needs no 16-byte
  // alignment.
  static KeyVectors loadKeys(const std::uint32_t* keys) {
    return {load(reinterpret_cast<const char*>(keys)),
            load(reinterpret_cast<const char*>(keys + 4))};
  }
  // Compares whole 32-bit lanes, so bytes matching parts of different keys never count.
  static bool keysMatch(int word, const KeyVectors& keys) {
    const __m128i broadcast_word = _mm_set1_epi32(word);
    return _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi32(broadcast_word, keys.low),
                                          _mm_cmpeq_epi32(broadcast_word, keys.high))) != 0;
  }
};

}  // namespace

const Kernels* sse2Kernels() { return &VectorScans<Sse2>::kKernels; }

}  // namespace voltally::scan

#else

namespace voltally::scan {
const Kernels* sse2Kernels() { return nullptr; }
}  // namespace voltally::scan

#endif
