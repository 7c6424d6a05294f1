// The scans written once for any vector width: byte_scan_sse2.cpp,
// byte_scan_avx2.cpp and byte_scan_neon.cpp each instantiate them with the
// operations of their instruction set. Everything here has internal linkage
// on purpose, so each of those files gets a copy compiled for its own
// instructions and no function built for AVX2 or NEON can stand in for
// another file's.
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

// Of a mask of 32 or 64 bits.
template <class Bits>
int lowestBit(Bits bits) {
#if defined(_MSC_VER) && !defined(__clang__)
  unsigned long index;
  if constexpr (sizeof bits == 8) {
    _BitScanForward64(&index, bits);
  } else {
    _BitScanForward(&index, bits);
  }
  return static_cast<int>(index);
#else
  if constexpr (sizeof bits == 8) {
    return __builtin_ctzll(bits);
  } else {
    return __builtin_ctz(bits);
  }
#endif
}

bool isLineStop(char byte) { return byte == 0x00 || byte == 0x0A || byte == 0x0D || byte == 0x1A; }

// `Ops` gives a Vector type of kWidth bytes, load, broadcast, equal (per
// byte), either (bitwise or), bits and keysMatch of a broadcast four-byte
// word against a KeyVectors. bits gives kBitsPerByte bits of a Mask for each
// byte of a comparison, lowest byte first, of which only the highest may be
// set: SSE2 and AVX2 gather one bit a byte, NEON keeps four of the eight it
// narrows a comparison to, which is cheaper than gathering them. kAllBytes
// is the mask of every byte. An Ops may give bitsOf64, the one bit a byte of
// the 64 bytes of 64 / kWidth comparisons; otherwise bits are put together.
template <class Ops>
struct VectorScans {
  using Vector = typename Ops::Vector;
  using Mask = typename Ops::Mask;
  static constexpr std::ptrdiff_t kWidth = Ops::kWidth;
  static constexpr int kBitsPerByte = Ops::kBitsPerByte;

  // Where the byte of the lowest bit of a mask lies.
  static int placeOf(Mask bits) { return lowestBit(bits) / kBitsPerByte; }

  // Calls body(offset) for the offset of each vector in 64 bytes, written out
  // one call after another: at -O2 the compiler keeps such a short loop as a
  // loop, which shifts by a variable and takes a branch for every vector, and
  // the line words took twice the time.
  template <class Body>
  static void forEachVectorOf64(Body body) {
    [&]<int... kIndex>(std::integer_sequence<int, kIndex...>) { (body(kIndex * kWidth), ...); }
    (std::make_integer_sequence<int, 64 / kWidth>{});
  }

  // The line stops among the kWidth bytes at `at`, as a vector.
  static Vector lineStops(const char* at) {
    const Vector bytes = Ops::load(at);
    return Ops::either(Ops::either(Ops::equal(bytes, Ops::broadcast(0x00)),
                                   Ops::equal(bytes, Ops::broadcast(0x0A))),
                       Ops::either(Ops::equal(bytes, Ops::broadcast(0x0D)),
                                   Ops::equal(bytes, Ops::broadcast(0x1A))));
  }

  // One bit a byte of 64 bytes, from their comparisons.
  static std::uint64_t bitsOf64(const Vector (&compared)[64 / kWidth]) {
    if constexpr (requires { Ops::bitsOf64(compared); }) {
      return Ops::bitsOf64(compared);
    } else {
      static_assert(kBitsPerByte == 1);
      std::uint64_t bits = 0;
      forEachVectorOf64([&](int offset) {
        bits |= static_cast<std::uint64_t>(Ops::bits(compared[offset / kWidth])) << offset;
      });
      return bits;
    }
  }

  static bool lineWords(const char* at, std::size_t count, std::uint64_t* ends,
                        std::uint64_t* stops, std::uint64_t* dots, bool cr_before) {
    const Vector carriage_return = Ops::broadcast(0x0D);
    const Vector line_feed = Ops::broadcast(0x0A);
    const Vector nul = Ops::broadcast(0x00);
    const Vector ctrl_z = Ops::broadcast(0x1A);
    const Vector dot = Ops::broadcast('.');
    std::uint64_t carry = cr_before ? 1 : 0;
    for (std::size_t word = 0; word < count; ++word, at += 64) {
      Vector crs_compared[64 / kWidth];
      Vector lfs_compared[64 / kWidth];
      Vector others_compared[64 / kWidth];
      Vector dots_compared[64 / kWidth];
      forEachVectorOf64([&](int offset) {
        const Vector bytes = Ops::load(at + offset);
        crs_compared[offset / kWidth] = Ops::equal(bytes, carriage_return);
        lfs_compared[offset / kWidth] = Ops::equal(bytes, line_feed);
        others_compared[offset / kWidth] =
            Ops::either(Ops::equal(bytes, nul), Ops::equal(bytes, ctrl_z));
        dots_compared[offset / kWidth] = Ops::equal(bytes, dot);
      });
      const std::uint64_t crs = bitsOf64(crs_compared);
      const std::uint64_t lfs = bitsOf64(lfs_compared);
      const std::uint64_t others = bitsOf64(others_compared);
      ends[word] = crs;
      stops[word] = crs | others | (lfs & ~(crs << 1 | carry));
      dots[word] = bitsOf64(dots_compared);
      carry = crs >> 63;
    }
    return carry != 0;
  }

  static const char* findLineStop(const char* from, const char* to) {
    const char* at = from;
    for (; to - at >= kWidth; at += kWidth) {
      const Mask stops = Ops::bits(lineStops(at));
      if (stops != 0) return at + placeOf(stops);
    }
    while (at != to && !isLineStop(*at)) ++at;
    return at;
  }

  static const char* skipNulBytes(const char* from, const char* to) {
    const Vector nul = Ops::broadcast(0x00);
    const char* at = from;
    for (; to - at >= kWidth; at += kWidth) {
      const Mask others = ~Ops::bits(Ops::equal(Ops::load(at), nul)) & Ops::kAllBytes;
      if (others != 0) return at + placeOf(others);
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
  static Mask candidatesInBlock(const char* at, const Set& set) {
    Mask candidates = Ops::bits(Ops::equal(Ops::load(at), set.first));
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
    Mask candidates = candidatesInBlock(at, set);
    while (candidates != 0) {
      const int place = placeOf(candidates);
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
