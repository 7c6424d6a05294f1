#include "text/byte_scan.h"

#include <gtest/gtest.h>

#if defined(__arm__) && defined(__linux__)
#include <asm/hwcap.h>
#include <sys/auxv.h>
#endif

#include <algorithm>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace voltally::scan {
namespace {

using namespace std::string_view_literals;

const char* levelName(Level level) {
  switch (level) {
    case Level::kPortable:
      return "portable";
    case Level::kSse2:
      return "SSE2";
    case Level::kAvx2:
      return "AVX2";
    case Level::kNeon:
      return "NEON";
  }
  return "?";
}

// Runs the body once at every level this machine has, then goes back to the
// level in use before.
template <class Body>
void atEveryLevel(Body body) {
  const Level before = currentLevel();
  for (Level level : availableLevels()) {
    SCOPED_TRACE(levelName(level));
    useLevel(level);
    body();
  }
  useLevel(before);
}

bool plainIsLineStop(char byte) {
  return byte == '\0' || byte == '\n' || byte == '\r' || byte == '\x1a';
}

const char* plainFindLineStop(const char* from, const char* to) {
  while (from != to && !plainIsLineStop(*from)) ++from;
  return from;
}

const char* plainSkipNulBytes(const char* from, const char* to) {
  while (from != to && *from == '\0') ++from;
  return from;
}

// The plain rule of findLineWords for byte `i` of `bytes`.
bool plainEnds(std::string_view bytes, std::size_t i) { return bytes[i] == '\r'; }
bool plainDots(std::string_view bytes, std::size_t i) { return bytes[i] == '.'; }
bool plainStops(std::string_view bytes, std::size_t i, bool cr_before) {
  const bool after_cr = i == 0 ? cr_before : bytes[i - 1] == '\r';
  return bytes[i] == '\r' || bytes[i] == '\0' || bytes[i] == '\x1a' ||
         (bytes[i] == '\n' && !after_cr);
}

// findLineWords over `count` words at `at`, checked byte by byte against the
// plain rule; also that no word past the count is written.
void expectLineWords(std::string_view bytes, std::size_t count, bool cr_before) {
  std::vector<std::uint64_t> ends(count + 1, 0x1234);
  std::vector<std::uint64_t> stops(count + 1, 0x5678);
  std::vector<std::uint64_t> dots(count + 1, 0x9abc);
  const bool cr_last =
      findLineWords(bytes.data(), count, ends.data(), stops.data(), dots.data(), cr_before);
  for (std::size_t i = 0; i < 64 * count; ++i) {
    ASSERT_EQ((ends[i / 64] >> (i % 64) & 1) != 0, plainEnds(bytes, i)) << "end " << i;
    ASSERT_EQ((stops[i / 64] >> (i % 64) & 1) != 0, plainStops(bytes, i, cr_before))
        << "stop " << i;
    ASSERT_EQ((dots[i / 64] >> (i % 64) & 1) != 0, plainDots(bytes, i)) << "dot " << i;
  }
  EXPECT_EQ(cr_last, bytes[64 * count - 1] == '\r');
  EXPECT_EQ(ends[count], 0x1234u);
  EXPECT_EQ(stops[count], 0x5678u);
  EXPECT_EQ(dots[count], 0x9abcu);
}

const std::string_view kExtensions[] = {".ZIP"sv, ".EXE"sv, ".LZH"sv, ".GIF"sv,
                                        ".ARC"sv, ".COM"sv, ".PAK"sv, ".PCX"sv};

bool plainFoundIn(std::string_view text) {
  for (std::string_view extension : kExtensions) {
    if (text.find(extension) != std::string_view::npos) return true;
  }
  return false;
}

const ExtensionSet& counted() {
  static const ExtensionSet kSet{".ZIP", ".EXE", ".LZH", ".GIF", ".ARC", ".COM", ".PAK", ".PCX"};
  return kSet;
}

// The level the build's scans are capped at, or none.
#if defined(VOLTALLY_SCAN_LEVEL_PORTABLE)
constexpr std::optional<Level> kCap = Level::kPortable;
#elif defined(VOLTALLY_SCAN_LEVEL_SSE2)
constexpr std::optional<Level> kCap = Level::kSse2;
#elif defined(VOLTALLY_SCAN_LEVEL_AVX2)
constexpr std::optional<Level> kCap = Level::kAvx2;
#elif defined(VOLTALLY_SCAN_LEVEL_NEON)
constexpr std::optional<Level> kCap = Level::kNeon;
#else
constexpr std::optional<Level> kCap;
#endif

// The best level that this processor has the instructions for and that this
// build must offer, as the compiler and the system tell it.
Level bestLevelHere() {
  Level best = Level::kPortable;
#if defined(__x86_64__) || defined(_M_X64)
  best = Level::kSse2;  // every x86-64 processor has it
#endif
#if defined(__GNUC__) && defined(__x86_64__)
  if (__builtin_cpu_supports("avx2")) best = Level::kAvx2;
#endif
#if defined(__aarch64__)
  best = Level::kNeon;
#elif defined(__arm__) && defined(__linux__)
  if ((getauxval(AT_HWCAP) & HWCAP_NEON) != 0) best = Level::kNeon;
#endif
  return kCap && *kCap < best ? *kCap : best;
}

TEST(ByteScanTest, ThePortableLevelIsAlwaysThereAndTheBestIsInUse) {
  ASSERT_FALSE(availableLevels().empty());
  EXPECT_EQ(availableLevels().front(), Level::kPortable);
  EXPECT_TRUE(std::is_sorted(availableLevels().begin(), availableLevels().end()));
  EXPECT_EQ(currentLevel(), availableLevels().back());
  EXPECT_EQ(levelName(availableLevels().back()), std::string(levelName(bestLevelHere())))
      << "the scans of that level were not built, or are offered above the build's cap";
}

TEST(ByteScanTest, EveryByteValueStopsALineOrNot) {
  atEveryLevel([] {
    for (int byte = 0; byte < 256; ++byte) {
      SCOPED_TRACE(byte);
      // The byte alone, and at each place of a text wider than any vector.
      for (std::size_t at : {0, 1, 15, 16, 31, 32, 63, 70}) {
        std::string text(71, 'x');
        text[at] = static_cast<char>(byte);
        const char* begin = text.data();
        const char* end = begin + text.size();
        EXPECT_EQ(findLineStop(begin, end), plainFindLineStop(begin, end));
        std::string nuls(71, '\0');
        nuls[at] = static_cast<char>(byte);
        EXPECT_EQ(skipNulBytes(nuls.data(), nuls.data() + nuls.size()) - nuls.data(),
                  plainSkipNulBytes(nuls.data(), nuls.data() + nuls.size()) - nuls.data());
        if (at < 64) {
          expectLineWords(text, 1, false);
          expectLineWords(text, 1, true);
        }
      }
      // Every byte the same, and every other one a line feed or a carriage
      // return.
      for (char other : {'\n', '\r'}) {
        std::string mixed(128, static_cast<char>(byte));
        expectLineWords(mixed, 2, false);
        for (std::size_t i = 0; i < mixed.size(); i += 2) mixed[i] = other;
        expectLineWords(mixed, 2, false);
        expectLineWords(mixed, 2, true);
      }
    }
  });
}

// Every range of a random buffer, so that each stop falls on every place of a
// vector and every range ends short of, on and past a vector's width.
TEST(ByteScanTest, FindsWhatThePlainLoopsFindInEveryRange) {
  atEveryLevel([] {
    std::mt19937 random(437);
    for (int round = 0; round < 40; ++round) {
      SCOPED_TRACE(round);
      constexpr std::string_view kAlphabet =
          "aaaaaaaaaaaaaaaaaaaaaaaa \t,\".\0\0\0\r\n\x1a\x7f\xff"sv;
      const int spread = 1 + round % 8;  // rarer special bytes in later rounds
      std::string data(150, 'a');
      for (char& byte : data) {
        if (random() % spread == 0) byte = kAlphabet[random() % kAlphabet.size()];
      }
      if (round % 5 == 0) data.replace(random() % 100, 40, 40, '\0');
      for (std::size_t from = 0; from <= data.size(); ++from) {
        for (std::size_t to = from; to <= data.size(); ++to) {
          const char* begin = data.data() + from;
          const char* end = data.data() + to;
          ASSERT_EQ(findLineStop(begin, end), plainFindLineStop(begin, end)) << from << " " << to;
          ASSERT_EQ(skipNulBytes(begin, end), plainSkipNulBytes(begin, end)) << from << " " << to;
        }
        // The words of one, two and of as many as fit from here.
        for (std::size_t count = 1; from + 64 * count <= data.size(); ++count) {
          expectLineWords(std::string_view(data).substr(from), count, round % 2 == 0);
        }
      }
    }
  });
}

TEST(ByteScanTest, FindsEachExtensionAtEveryPlace) {
  atEveryLevel([] {
    for (std::string_view extension : kExtensions) {
      for (std::size_t length = 4; length <= 80; ++length) {
        for (std::size_t at = 0; at + 4 <= length; ++at) {
          std::string text(length, '.');  // dots everywhere else: candidates that fail
          text.replace(at, 4, extension);
          ASSERT_TRUE(counted().foundIn(text)) << extension << " at " << at << " of " << length;
          ASSERT_EQ(counted().findIn(text.data(), text.data() + length), text.data() + at);
          // Cut short by one byte at either end, it is gone.
          if (at + 4 == length) {
            ASSERT_FALSE(counted().foundIn(std::string_view(text).substr(0, length - 1)))
                << extension << " cut at " << length;
          }
        }
      }
    }
  });
}

TEST(ByteScanTest, NearMissesAndCaseAreNoExtension) {
  // clang-format off
  const std::string_view kRows[] = {
      // texts that hold no extension
      ""sv, "."sv, ".ZI"sv, "ZIP"sv, ".zip"sv, ".Zip"sv, ". ZIP"sv, ".ZI P"sv, "..ZI"sv,
      ".EXF .LZ .GI. .ARK .CO .PA .PCY .ZIQ"sv, ".\0ZIP"sv, "\0\0\0\0"sv,
      ".ZIP"sv.substr(0, 3), ".PCX"sv.substr(1),
  };
  // clang-format on
  atEveryLevel([&] {
    for (std::string_view text : kRows) {
      SCOPED_TRACE(std::string(text));
      EXPECT_FALSE(counted().foundIn(text));
      EXPECT_EQ(counted().foundIn(text), plainFoundIn(text));
    }
  });
}

// The first place of any of the extensions in `text`, or its size.
std::size_t plainFirstPlace(std::string_view text) {
  std::size_t first = text.size();
  for (std::string_view extension : kExtensions) first = std::min(first, text.find(extension));
  return first;
}

TEST(ByteScanTest, FindsExtensionsAsThePlainSearchDoes) {
  atEveryLevel([] {
    std::mt19937 random(1992);
    constexpr std::string_view kAlphabet = "..........ZIPEXLHGFARCOMKPX zip\0\r"sv;
    for (int round = 0; round < 20000; ++round) {
      std::string text(random() % 120, ' ');
      for (char& byte : text) byte = kAlphabet[random() % kAlphabet.size()];
      ASSERT_EQ(counted().foundIn(text), plainFoundIn(text)) << text;
      const char* end = text.data() + text.size();
      ASSERT_EQ(counted().findIn(text.data(), end) - text.data(), plainFirstPlace(text)) << text;
      for (std::size_t at = 0; at + 4 <= text.size(); ++at) {
        ASSERT_EQ(counted().startsAt(text.data() + at), plainFirstPlace(text.substr(at, 4)) == 0)
            << text << " at " << at;
      }
    }
  });
}

TEST(ByteScanTest, SetsOfFewerExtensions) {
  const ExtensionSet one{".TXT"};
  const ExtensionSet two{".TXT", ".DOC"};
  atEveryLevel([&] {
    EXPECT_TRUE(one.foundIn("README.TXT"));
    EXPECT_FALSE(one.foundIn("README.DOC"));
    EXPECT_TRUE(two.foundIn("a.TXT b.DOC c"));
    EXPECT_TRUE(two.foundIn(std::string(100, ' ') + "MANUAL.DOC"));
    EXPECT_FALSE(two.foundIn("FILE.ZIP .TX .DO"));
    EXPECT_TRUE(two.startsAt(".DOC"));
    EXPECT_FALSE(two.startsAt(".ZIP"));
  });
}

}  // namespace
}  // namespace voltally::scan
