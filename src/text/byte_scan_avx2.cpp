// The scans with 32-byte AVX2 vectors. This file alone is compiled for AVX2,
// and byte_scan.cpp offers its kernels only where the processor runs them.
#include "text/byte_scan_kernels.h"

#if defined(__AVX2__)
#include <immintrin.h>

#include "text/byte_scan_vector.h"

namespace voltally::scan {
namespace {

struct Avx2 {
  using Vector = __m256i;
  using KeyVectors = __m256i;
  static constexpr int kWidth = 32;
  using Mask = unsigned;
  static constexpr int kBitsPerByte = 1;
  static constexpr Mask kAllBytes = 0xFFFFFFFFu;

  static Vector load(const char* at) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
  }
  static Vector broadcast(char byte) { return _mm256_set1_epi8(byte); }
  static Vector equal(Vector a, Vector b) { return _mm256_cmpeq_epi8(a, b); }
  static Vector either(Vector a, Vector b) { return _mm256_or_si256(a, b); }
  static unsigned bits(Vector v) { return static_cast<unsigned>(_mm256_movemask_epi8(v)); }
  static KeyVectors loadKeys(const std::uint32_t* keys) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(keys));
  }
  static bool keysMatch(int word, KeyVectors keys) {
    return _mm256_movemask_epi8(_mm256_cmpeq_epi32(_mm256_set1_epi32(word), keys)) != 0;
  }
};

}  // namespace

const Kernels* avx2Kernels() { return &VectorScans<Avx2>::kKernels; }

}  // namespace voltally::scan

#else

namespace voltally::scan {
const Kernels* avx2Kernels() { return nullptr; }
}  // namespace voltally::scan

#endif
