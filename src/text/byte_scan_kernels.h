// The kernels behind the scans of byte_scan.h, one table per instruction set.
// byte_scan.cpp picks the table for the processor; the SSE2 and AVX2 tables
// live in files of their own, compiled for those instruction sets. This
// header holds plain data and declarations only, so that a file compiled for
// AVX2 shares no inline code with the rest of the program.
#pragma once

#include <cstddef>
#include <cstdint>

namespace voltally::scan {

// A set of up to eight four-byte keys that begin with the same byte, unused
// slots repeating the first key. `seconds` holds the second byte of each key,
// repeated the same way, for the filter that comes before the exact test.
struct KeySet {
  std::uint32_t keys[8];  // each key's bytes in memory order
  unsigned char seconds[8];
  unsigned char first;
};

struct Kernels {
  // The first byte of [from, to) that is NUL, LF, CR or 1Ah, or `to`.
  const char* (*find_line_stop)(const char* from, const char* to);
  // The first byte of [from, to) that is not NUL, or `to`.
  const char* (*skip_nul_bytes)(const char* from, const char* to);
  // True when one of the keys stands anywhere in the `size` bytes at `text`.
  bool (*has_key)(const char* text, std::size_t size, const KeySet& set);
};

// Each returns null where the build or the processor lacks the instructions.
const Kernels* portableKernels();
const Kernels* sse2Kernels();
const Kernels* avx2Kernels();

}  // namespace voltally::scan
