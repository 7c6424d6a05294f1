// The kernels behind the scans of byte_scan.h, one table per instruction set.
// byte_scan.cpp picks the table for the processor; the SSE2, AVX2 and NEON
// tables live in files of their own, compiled for those instruction sets. This
// header holds plain data and declarations only, so that a file compiled for
// AVX2 shares no inline code with the rest of the program.
#pragma once

#include <cstddef>
#include <cstdint>

namespace voltally::scan {

// A set of up to eight four-byte keys that begin with the same byte and hold
// no NUL byte, unused slots repeating the first key. `seconds` holds the second byte of each key,
// repeated the same way, for the filter that comes before the exact test.
struct KeySet {
  std::uint32_t keys[8];  // each key's bytes in memory order
  unsigned char seconds[8];
  unsigned char first;
};

struct Kernels {
  // The first byte of [from, to) that is NUL, LF, CR or 1Ah, or `to`.
  const char* (*find_line_stop)(const char* from, const char* to);
  // For each of `count` words of 64 bytes from `at`, one bit a byte, lowest
  // first: in `ends` for each CR, in `stops` for each CR and each NUL, 1Ah and
  // LF that does not directly follow a CR, in `dots` for each ".". `cr_before`
  // says whether the byte before `at` is a CR; returns whether the last one is.
  bool (*line_words)(const char* at, std::size_t count, std::uint64_t* ends, std::uint64_t* stops,
                     std::uint64_t* dots, bool cr_before);
  // The first byte of [from, to) that is not NUL, or `to`.
  const char* (*skip_nul_bytes)(const char* from, const char* to);
  // The first place in [from, to) where a key starts and ends, or `to`.
  const char* (*find_key)(const char* from, const char* to, const KeySet& set);
};

// Each returns null where the build or the processor lacks the instructions.
const Kernels* portableKernels();
const Kernels* sse2Kernels();
const Kernels* avx2Kernels();
const Kernels* neonKernels();

}  // namespace voltally::scan
