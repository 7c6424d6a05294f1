// The scans written once for any vector width: byte_scan_sse2.cpp and
// byte_scan_avx2.cpp each instantiate them with the operations of their
// instruction set. Everything here has internal linkage on purpose, so each of
// those files gets a copy compiled for its own instructions and no function
// built for AVX2 can stand in for another file's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

#include "text/byte_scan_kernels.h"

#if defined(_MSC_VER)
#include <intrin.h>
#endif

#if defined(_MSC_VER) && !defined(__clang__)
#define VOLTALLY_NOINLINE __declspec(noinline)
#else
#define VOLTALLY_NOINLINE [[gnu::noinline]]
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

  // Calls body(offset) for the offset of each vector in 64 bytes, written out
  // one call after another: at -O2 the compiler keeps such a short loop as a
  // loop, which shifts by a variable and takes a branch for every vector, and
  // the line words took twice the time.
  template <class Body>
  static void forEachVectorOf64(Body body) {
    [&]<int... kIndex>(std::integer_sequence<int, kIndex...>) {
      (body(kIndex * kWidth), ...);
    }(std::make_integer_sequence<int, 64 / kWidth>{});
  }

  // The line stops among the kWidth bytes at `at`, as a vector.
  static Vector lineStops(const char* at) {
    const Vector bytes = Ops::load(at);
    return Ops::either(Ops::either(Ops::equal(bytes, Ops::broadcast(0x00)),
                                   Ops::equal(bytes, Ops::broadcast(0x0A))),
                       Ops::either(Ops::equal(bytes, Ops::broadcast(0x0D)),
                                   Ops::equal(bytes, Ops::broadcast(0x1A))));
  }

  static bool lineWords(const char* at, std::size_t count, std::uint64_t* ends,
                        std::uint64_t* stops, bool cr_before) {
    const Vector carriage_return = Ops::broadcast(0x0D);
    const Vector line_feed = Ops::broadcast(0x0A);
    const Vector nul = Ops::broadcast(0x00);
    const Vector ctrl_z = Ops::broadcast(0x1A);
    std::uint64_t carry = cr_before ? 1 : 0;
    for (std::size_t word = 0; word < count; ++word, at += 64) {
      std::uint64_t crs = 0;
      std::uint64_t lfs = 0;
      std::uint64_t others = 0;
      forEachVectorOf64([&](int offset) {
        const Vector bytes = Ops::load(at + offset);
        crs |= static_cast<std::uint64_t>(Ops::bits(Ops::equal(bytes, carriage_return))) << offset;
        lfs |= static_cast<std::uint64_t>(Ops::bits(Ops::equal(bytes, line_feed))) << offset;
        others |= static_cast<std::uint64_t>(
                      Ops::bits(Ops::either(Ops::equal(bytes, nul), Ops::equal(bytes, ctrl_z))))
                  << offset;
      });
      ends[word] = crs;
      stops[word] = crs | others | (lfs & ~(crs << 1 | carry));
      carry = crs >> 63;
    }
    return carry != 0;
  }

  static const char* findLineStop(const char* from, const char* to) {
    const char* at = from;
    for (; to - at >= kWidth; at += kWidth) {
      const unsigned stops = Ops::bits(lineStops(at));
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

  // The set's first byte and its keys, broadcast once per text.
  struct Set {
    Vector first;
    typename Ops::KeyVectors keys;
    const unsigned char* seconds;
  };

  static Set setOf(const KeySet& keys) {
    return {Ops::broadcast(static_cast<char>(keys.first)), Ops::loadKeys(keys.keys), keys.seconds};
  }

  // The places among the kWidth from `at` where a key may start, as bits. A
  // single candidate, as a file name's dot is, goes straight to the keys;
  // among several, only those followed by a key's second byte do, so that a
  // run of dots costs little.
  static unsigned candidatesInBlock(const char* at, const Set& set) {
    unsigned candidates = Ops::bits(Ops::equal(Ops::load(at), set.first));
    if ((candidates & (candidates - 1)) != 0) {
      const Vector next = Ops::load(at + 1);
      Vector seconds = Ops::equal(next, Ops::broadcast(static_cast<char>(set.seconds[0])));
      for (int i = 1; i < 8; ++i) {
        seconds = Ops::either(seconds,
                              Ops::equal(next, Ops::broadcast(static_cast<char>(set.seconds[i]))));
      }
      candidates &= Ops::bits(seconds);
    }
    return candidates;
  }

  // Where the first key starts among the kWidth places from `at`, or
  // kWidth; reads `at` to `at` + kWidth + 3.
  static int firstKeyInBlock(const char* at, const Set& set) {
    unsigned candidates = candidatesInBlock(at, set);
    while (candidates != 0) {
      const int place = lowestBit(candidates);
      int word;
      std::memcpy(&word, at + place, sizeof word);
      if (Ops::keysMatch(word, set.keys)) return place;
      candidates &= candidates - 1;
    }
    return kWidth;
  }

  // A text too short for a block is read from a copy with room behind it;
  // the zero bytes there complete no key, as a key holds no NUL byte. Kept
  // apart, so that the copy's place on the stack costs the usual text
  // nothing.
  VOLTALLY_NOINLINE static const char* findKeyInShortText(const char* from, const char* to,
                                                          const KeySet& keys) {
    const Set set = setOf(keys);
    char copy[2 * kWidth] = {};
    std::memcpy(copy, from, static_cast<std::size_t>(to - from));
    const int place = firstKeyInBlock(copy, set);
    return place < kWidth ? from + place : to;
  }

  static const char* findKey(const char* from, const char* to, const KeySet& keys) {
    const std::size_t size = static_cast<std::size_t>(to - from);
    if (size < 4) return to;
    constexpr std::size_t kBlock = kWidth + 3;  // the bytes one block reads
    if (size < kBlock) return findKeyInShortText(from, to, keys);
    const Set set = setOf(keys);
    const char* const last = to - kBlock;
    for (const char* at = from; at < last; at += kWidth) {
      const int place = firstKeyInBlock(at, set);
      if (place < kWidth) return at + place;
    }
    // The rest, overlapping places already seen, which hold no key.
    const int place = firstKeyInBlock(last, set);
    return place < kWidth ? last + place : to;
  }

  static constexpr Kernels kKernels = {findLineStop, lineWords, skipNulBytes, findKey};
};

}  // namespace
}  // namespace voltally::scan
