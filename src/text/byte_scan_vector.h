// The scans written once for any vector width: byte_scan_sse2.cpp and
// byte_scan_avx2.cpp each instantiate them with the operations of their
// instruction set. Everything here has internal linkage on purpose, so each of
// those files gets a copy compiled for its own instructions and no function
// built for AVX2 can stand in for another file's.
#pragma once

#include <cstddef>
#include <cstring>

#include "text/byte_scan_kernels.h"

#if defined(_MSC_VER)
#include <intrin.h>
#endif

namespace voltally::scan {
namespace {  // NOLINT(cert-dcl59-cpp,google-build-namespaces): see above

int lowestBit(unsigned bits) {
#if defined(_MSC_VER) && !defined(__clang__)
  unsigned long index;
  _BitScanForward(&index, bits);
  return static_cast<int>(index);
#else
  return __builtin_ctz(bits);
#endif
}

bool isLineStop(char byte) { return byte == 0x00 || byte == 0x0A || byte == 0x0D || byte == 0x1A; }

// `Ops` gives a Vector type of kWidth bytes, load, broadcast, equal (per
// byte), either (bitwise or), bits (the high bit of each byte, lowest byte
// first), and keysMatch of a broadcast four-byte word against a KeyVectors.
template <class Ops>
struct VectorScans {
  using Vector = typename Ops::Vector;
  static constexpr std::ptrdiff_t kWidth = Ops::kWidth;

  static const char* findLineStop(const char* from, const char* to) {
    const Vector nul = Ops::broadcast(0x00);
    const Vector line_feed = Ops::broadcast(0x0A);
    const Vector carriage_return = Ops::broadcast(0x0D);
    const Vector ctrl_z = Ops::broadcast(0x1A);
    const char* at = from;
    for (; to - at >= kWidth; at += kWidth) {
      const Vector bytes = Ops::load(at);
      const unsigned stops = Ops::bits(
          Ops::either(Ops::either(Ops::equal(bytes, nul), Ops::equal(bytes, line_feed)),
                      Ops::either(Ops::equal(bytes, carriage_return), Ops::equal(bytes, ctrl_z))));
      if (stops != 0) return at + lowestBit(stops);
    }
    while (at != to && !isLineStop(*at)) ++at;
    return at;
  }

  static const char* skipNulBytes(const char* from, const char* to) {
    constexpr unsigned kAll = kWidth == 32 ? 0xFFFFFFFFu : (1u << kWidth) - 1;
    const Vector nul = Ops::broadcast(0x00);
    const char* at = from;
    for (; to - at >= kWidth; at += kWidth) {
      const unsigned others = ~Ops::bits(Ops::equal(Ops::load(at), nul)) & kAll;
      if (others != 0) return at + lowestBit(others);
    }
    while (at != to && *at == 0) ++at;
    return at;
  }

  // The set's bytes, broadcast once per text.
  struct Set {
    Vector first;
    Vector seconds[8];
    typename Ops::KeyVectors keys;
  };

  // Whether a key starts at one of the kWidth places from `at`; reads `at`
  // to `at` + kWidth + 3.
  static bool blockHasKey(const char* at, const Set& set) {
    unsigned candidates = Ops::bits(Ops::equal(Ops::load(at), set.first));
    if (candidates == 0) return false;
    const Vector next = Ops::load(at + 1);
    Vector seconds = Ops::equal(next, set.seconds[0]);
    for (int i = 1; i < 8; ++i) seconds = Ops::either(seconds, Ops::equal(next, set.seconds[i]));
    candidates &= Ops::bits(seconds);
    while (candidates != 0) {
      int word;
      std::memcpy(&word, at + lowestBit(candidates), sizeof word);
      if (Ops::keysMatch(word, set.keys)) return true;
      candidates &= candidates - 1;
    }
    return false;
  }

  static bool hasKey(const char* text, std::size_t size, const KeySet& keys) {
    if (size < 4) return false;
    Set set;
    set.first = Ops::broadcast(static_cast<char>(keys.first));
    for (int i = 0; i < 8; ++i) set.seconds[i] = Ops::broadcast(static_cast<char>(keys.seconds[i]));
    set.keys = Ops::loadKeys(keys.keys);
    constexpr std::size_t kBlock = kWidth + 3;  // the bytes one block reads
    if (size < kBlock) {
      // A short text is read from a copy with room behind it; the zero bytes
      // there complete no key, as a key holds no NUL byte.
      char copy[2 * kWidth] = {};
      std::memcpy(copy, text, size);
      return blockHasKey(copy, set);
    }
    const char* const last = text + size - kBlock;
    for (const char* at = text; at < last; at += kWidth) {
      if (blockHasKey(at, set)) return true;
    }
    return blockHasKey(last, set);  // the rest, overlapping places already seen
  }

  static constexpr Kernels kKernels = {findLineStop, skipNulBytes, hasKey};
};

}  // namespace
}  // namespace voltally::scan
