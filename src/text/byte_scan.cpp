#include "text/byte_scan.h"

#include <array>
#include <bit>
#include <cstring>
#include <utility>

#include "platform/processor.h"
#include "text/zero_bytes.h"

#if (defined(VOLTALLY_SCAN_LEVEL_SSE2) || defined(VOLTALLY_SCAN_LEVEL_AVX2)) && \
    !defined(__x86_64__) && !defined(__i386__) && !defined(_M_X64)
#error "VOLTALLY_SCAN_LEVEL sse2 and avx2 are for x86 processors"
#endif
#if defined(VOLTALLY_SCAN_LEVEL_NEON) && !defined(__arm__) && !defined(__aarch64__) && \
    !defined(_M_ARM64)
#error "VOLTALLY_SCAN_LEVEL neon is for ARM processors"
#endif

namespace voltally::scan {
namespace {

constexpr std::uint64_t kOnes = 0x0101010101010101;

// The highest level the build may use (VOLTALLY_SCAN_LEVEL).
#if defined(VOLTALLY_SCAN_LEVEL_PORTABLE)
constexpr Level kLevelCap = Level::kPortable;
#elif defined(VOLTALLY_SCAN_LEVEL_SSE2)
constexpr Level kLevelCap = Level::kSse2;
#elif defined(VOLTALLY_SCAN_LEVEL_AVX2)
constexpr Level kLevelCap = Level::kAvx2;
#else
constexpr Level kLevelCap = Level::kNeon;  // the highest of all
#endif

bool isLineStop(unsigned char byte) {
  return byte == 0x00 || byte == 0x0A || byte == 0x0D || byte == 0x1A;
}

// Eight bytes, the first in memory lowest, on either byte order.
std::uint64_t load64(const char* at) { return loadLittleEndian<std::uint64_t>(at); }

const char* portableFindLineStop(const char* from, const char* to) {
  const char* at = from;
  for (; to - at >= 8; at += 8) {
    const std::uint64_t word = load64(at);
    const std::uint64_t flags = exactZeroBytes(word) | exactZeroBytes(word ^ (kOnes * 0x0A)) |
                                exactZeroBytes(word ^ (kOnes * 0x0D)) |
                                exactZeroBytes(word ^ (kOnes * 0x1A));
    if (flags != 0) return at + std::countr_zero(flags) / 8;
  }
  while (at != to && !isLineStop(static_cast<unsigned char>(*at))) ++at;
  return at;
}

constexpr std::uint64_t kHighs = 0x8080808080808080;

// One bit for each byte of `flags` (a high bit a byte), the lowest for the
// first byte in memory: the multiply gathers them into the top byte.
std::uint64_t gathered(std::uint64_t flags) { return ((flags >> 7) * 0x0102040810204080) >> 56; }

// Whether any byte of `word` is below 20h, as the line stops are.
bool holdsControlBytes(std::uint64_t word) { return ((word - kOnes * 0x20) & ~word & kHighs) != 0; }

// Calls body(offset) for the offset of each word in 64 bytes, written out
// one call after another: kept as a loop, its own branch came on top of the
// one on each word's bytes, and a whole run was measurably slower.
template <class Body>
void forEachWordOf64(Body body) {
  [&]<int... kIndex>(std::integer_sequence<int, kIndex...>) { (body(kIndex * 8), ...); }
  (std::make_integer_sequence<int, 8>{});
}

bool portableLineWords(const char* at, std::size_t count, std::uint64_t* ends, std::uint64_t* stops,
                       std::uint64_t* dots, bool cr_before) {
  std::uint64_t carry = cr_before ? 1 : 0;
  for (std::size_t word = 0; word < count; ++word, at += 64) {
    std::uint64_t crs = 0;
    std::uint64_t lfs = 0;
    std::uint64_t others = 0;
    std::uint64_t dots_here = 0;
    forEachWordOf64([&](int offset) {
      const std::uint64_t bytes = load64(at + offset);
      dots_here |= gathered(exactZeroBytes(bytes ^ (kOnes * '.'))) << offset;
      // Most eight bytes of a listing's text hold none, and one look for
      // any of them costs less than a look for each.
      if (!holdsControlBytes(bytes)) return;
      crs |= gathered(exactZeroBytes(bytes ^ (kOnes * 0x0D))) << offset;
      lfs |= gathered(exactZeroBytes(bytes ^ (kOnes * 0x0A))) << offset;
      others |= gathered(exactZeroBytes(bytes) | exactZeroBytes(bytes ^ (kOnes * 0x1A))) << offset;
    });
    ends[word] = crs;
    stops[word] = crs | others | (lfs & ~(crs << 1 | carry));
    dots[word] = dots_here;
    carry = crs >> 63;
  }
  return carry != 0;
}

const char* portableSkipNulBytes(const char* from, const char* to) {
  const char* at = from;
  for (; to - at >= 8; at += 8) {
    const std::uint64_t word = load64(at);
    if (word != 0) return at + std::countr_zero(word) / 8;
  }
  while (at != to && *at == 0) ++at;
  return at;
}

// A high bit in each byte of `word` that equals `byte`, and perhaps in a
// byte after such a one, which the borrow reaches: cheaper than the exact
// test, for a filter whose every pick is tested again.
std::uint64_t maybeBytes(std::uint64_t word, unsigned char byte) {
  const std::uint64_t differences = word ^ (kOnes * byte);
  return (differences - kOnes) & ~differences & kHighs;
}

// Where the first key starts among the `candidates` (a high bit a byte) of
// the eight places from `at`, or 8; reads `at` to `at` + 10. Where the set's
// first byte stands more than once, as in a run of dots, only the places
// followed by a key's second byte are compared with the keys.
int firstKeyAmong(std::uint64_t candidates, const char* at, const KeySet& set) {
  if ((candidates & (candidates - 1)) != 0) {
    const std::uint64_t next = load64(at + 1);
    std::uint64_t seconds = 0;
    for (unsigned char second : set.seconds) seconds |= maybeBytes(next, second);
    candidates &= seconds;
  }
  for (; candidates != 0; candidates &= candidates - 1) {
    const int place = std::countr_zero(candidates) / 8;
    std::uint32_t word;
    std::memcpy(&word, at + place, sizeof word);
    if (detail::isKey(word, set)) return place;
  }
  return 8;
}

// Eight places at a time, as the vector scans take theirs: the set's first
// byte found in all eight at once. A text too short for that is read from a
// copy with zero bytes behind it, which complete no key.
const char* portableFindKey(const char* from, const char* to, const KeySet& set) {
  const auto size = static_cast<std::size_t>(to - from);
  if (size < 4) return to;
  constexpr std::size_t kWordReads = 11;
  const std::uint64_t firsts = kOnes * set.first;
  const auto first_key_in_word = [&](const char* at) {
    const std::uint64_t candidates = exactZeroBytes(load64(at) ^ firsts);
    return candidates == 0 ? 8 : firstKeyAmong(candidates, at, set);
  };
  if (size < kWordReads) {
    char copy[2 * kWordReads] = {};
    std::memcpy(copy, from, size);
    const int place = first_key_in_word(copy);
    return place < 8 ? from + place : to;
  }
  const char* const last = to - kWordReads;
  for (const char* at = from; at < last; at += 8) {
    const int place = first_key_in_word(at);
    if (place < 8) return at + place;
  }
  // The rest, overlapping places already seen, which hold no key.
  const int place = first_key_in_word(last);
  return place < 8 ? last + place : to;
}

const Kernels kPortable = {portableFindLineStop, portableLineWords, portableSkipNulBytes,
                           portableFindKey};

struct Offer {
  Level level;
  const Kernels* kernels;
};

// What this build and processor can run, in rising order, up to the build's
// cap. Held in place: it is made before main, where a failed allocation could
// not be told.
struct Offers {
  std::array<Offer, 4> offers;
  std::array<Level, 4> levels;
  std::size_t count = 0;

  void add(Level level, const Kernels* kernels) {
    offers[count] = {level, kernels};
    levels[count] = level;
    ++count;
  }
  std::span<const Offer> all() const { return {offers.data(), count}; }
};

const Offers& offers() {
  static const Offers kAll = [] {
    Offers found;
    found.add(Level::kPortable, portableKernels());
    const auto offer = [&](Level level, const Kernels* kernels, bool runs) {
      if (kernels != nullptr && runs && level <= kLevelCap) found.add(level, kernels);
    };
    offer(Level::kSse2, sse2Kernels(), true);
    const Kernels* avx2 = avx2Kernels();
    offer(Level::kAvx2, avx2, avx2 != nullptr && platform::processorHasAvx2());
    offer(Level::kNeon, neonKernels(), platform::processorHasNeon());
    return found;
  }();
  return kAll;
}

Level current_level = Level::kPortable;

}  // namespace

namespace detail {
// The portable kernels until the start picks the best: whatever runs before
// that still finds them.
const Kernels* kernels = &kPortable;
}  // namespace detail

namespace {
const bool kPickedAtStart = (useLevel(offers().all().back().level), true);
}

const Kernels* portableKernels() { return &kPortable; }

std::span<const Level> availableLevels() { return {offers().levels.data(), offers().count}; }

Level currentLevel() { return current_level; }

void useLevel(Level level) {
  for (const Offer& offer : offers().all()) {
    if (offer.level == level) {
      detail::kernels = offer.kernels;
      current_level = level;
    }
  }
}

ExtensionSet::ExtensionSet(std::initializer_list<std::string_view> extensions) : keys_{} {
  std::size_t slot = 0;
  for (std::string_view extension : extensions) {
    if (slot == 8) break;
    std::memcpy(&keys_.keys[slot], extension.data(), 4);
    keys_.seconds[slot] = static_cast<unsigned char>(extension[1]);
    ++slot;
  }
  keys_.first = static_cast<unsigned char>(extensions.begin()->front());
  for (std::size_t fill = slot; fill < 8; ++fill) {
    keys_.keys[fill] = keys_.keys[0];
    keys_.seconds[fill] = keys_.seconds[0];
  }
}

}  // namespace voltally::scan
