#include "input/line_bits.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "text/byte_scan.h"

namespace voltally {
namespace {

using namespace std::string_literals;
using namespace std::string_view_literals;

const scan::ExtensionSet& keySet() {
  static const scan::ExtensionSet kSet{".ZIP", ".EXE"};
  return kSet;
}

// The plain definitions, one byte at a time: a stop is a carriage return or
// an odd byte, and an odd byte is NUL, Ctrl-Z or a line feed that does not
// directly follow a carriage return (none does at the buffer's start).
struct PlainBytes {
  explicit PlainBytes(std::string_view bytes) : bytes(bytes), keys(bytes.size()) {
    for (std::size_t at = 0; at + 4 <= bytes.size(); ++at) {
      const std::string_view four = bytes.substr(at, 4);
      keys[at] = static_cast<char>(four == ".ZIP" || four == ".EXE");
    }
  }

  bool end(std::uint32_t at) const { return bytes[at] == '\r'; }
  bool odd(std::uint32_t at) const {
    const char byte = bytes[at];
    return byte == '\0' || byte == '\x1a' || (byte == '\n' && (at == 0 || bytes[at - 1] != '\r'));
  }
  bool stop(std::uint32_t at) const { return end(at) || odd(at); }
  // Whether one of the keys stands at `at`, wholly in the buffer.
  bool keyAt(std::uint32_t at) const { return at < keys.size() && keys[at] != 0; }
  std::uint32_t fill() const { return static_cast<std::uint32_t>(bytes.size()); }

  // The first stop at or after `from`; the bytes after the buffered ones
  // count as stops.
  std::uint32_t firstStopFrom(std::uint32_t from) const {
    while (from < fill() && !stop(from)) ++from;
    return from;
  }
  std::uint32_t firstOdd(std::uint32_t from, std::uint32_t to) const {
    while (from < to && !odd(from)) ++from;
    return from;
  }
  std::uint32_t lastEnd(std::uint32_t from, std::uint32_t to) const {
    for (std::uint32_t at = to; at-- > from;) {
      if (end(at)) return at;
    }
    return to;
  }
  std::uint32_t afterEnd(std::uint32_t end) const { return end + (bytes[end + 1] == '\n' ? 2 : 1); }
  // Each line from `from` ends at the next carriage return and the next
  // starts after it (and its line feed).
  std::uint32_t lastEndBeforeLongLine(std::uint32_t from, std::uint32_t last_end,
                                      std::uint32_t longest) const {
    std::uint32_t start = from;
    std::uint32_t passed = from;
    for (std::uint32_t at = from; at <= last_end; ++at) {
      if (!end(at)) continue;
      if (at - start > longest) return passed;
      passed = at;
      start = afterEnd(at);
    }
    return last_end;
  }

  std::string_view bytes;
  std::vector<char> keys;  // 1 where a key stands
};

// A buffer of its own with the bytes in it, as ChannelBuffer holds them.
struct BitsFixture {
  explicit BitsFixture(std::string_view data)
      : bytes(data.size() + LineBits::kPadding, 'y'),
        words(data.size()),
        bits(bytes.data(), words) {
    std::copy(data.begin(), data.end(), bytes.begin());
    bits.startOver(static_cast<std::uint32_t>(data.size()));
  }

  std::vector<char> bytes;
  LineBits::Words words;
  LineBits bits;
};

// Every query at every place the data offers (in a long one, at a sample of
// places) beside the plain loop: the first differences, one a line, empty
// when there are none.
std::string differences(std::string_view data) {
  const PlainBytes plain(data);
  const std::uint32_t fill = plain.fill();
  // Every place in a short buffer; in a long one a place in 61, which meets
  // every place in a word.
  const std::uint32_t step = fill <= 700 ? 1 : 61;
  std::string found;
  int count = 0;
  // The query's name and arguments are put together only for a difference.
  const auto differ = [&](const char* query, std::initializer_list<std::uint32_t> arguments,
                          std::uint32_t actual, std::uint32_t expected) {
    if (actual == expected || ++count > 8) return;
    found += query;
    const char* separator = "(";
    for (const std::uint32_t argument : arguments) {
      found += separator + std::to_string(argument);
      separator = ", ";
    }
    found += ") = " + std::to_string(actual) + ", plain " + std::to_string(expected) + "\n";
  };

  // Queries that find the words they need, from a start where none is known.
  {
    BitsFixture fixture(data);
    for (std::uint32_t from = 0; from <= fill; from += step) {
      const std::uint32_t odd = plain.firstOdd(from, fill);
      for (std::uint32_t to = from; to <= std::min(fill, from + 200); ++to) {
        differ("firstOdd", {from, to}, fixture.bits.firstOdd(from, to), std::min(odd, to));
      }
      differ("firstOdd", {from, fill}, fixture.bits.firstOdd(from, fill), odd);
    }
  }
  {
    BitsFixture fixture(data);
    // The first key from each place on, found from the end back.
    std::vector<std::uint32_t> first_key(fill + 1, fill);
    for (std::uint32_t at = fill; at-- > 0;)
      first_key[at] = plain.keyAt(at) ? at : first_key[at + 1];
    for (std::uint32_t from = 0; from <= fill; ++from) {
      differ("firstKeyFrom", {from}, fixture.bits.firstKeyFrom(from, keySet()), first_key[from]);
    }
  }

  // Queries over words known.
  BitsFixture fixture(data);
  LineBits& bits = fixture.bits;
  bits.knowTo(bits.filledWords());
  differ("knownWords", {}, bits.knownWords(), bits.filledWords() + 1);
  for (std::uint32_t from = 0; from <= fill; from += step) {
    const std::uint32_t stop = plain.firstStopFrom(from);
    differ("firstStopFrom", {from}, bits.firstStopFrom(from), stop);
    const std::uint32_t word = from / 64;
    const std::uint32_t shift = from % 64;
    if (word + 2 < bits.knownWords()) {
      differ("firstStopWithin127", {word, shift},
             std::min(bits.firstStopWithin127(word, shift), 127u), std::min(stop - from, 127u));
      bool key = false;  // in the bytes from `from` to the window's end
      for (std::uint32_t length = 0; length < 127 && from + length <= stop; ++length) {
        differ("windowStartsKey", {word, shift, length},
               bits.windowStartsKey(word, shift, length, keySet()), key);
        key = key || plain.keyAt(from + length);
      }
    }
    bool key = false;
    for (std::uint32_t to = from; to <= stop && to <= from + 300; ++to) {
      differ("dotsStartKey", {from, to}, bits.dotsStartKey(from, to, keySet()), key);
      key = key || plain.keyAt(to);
    }
    std::uint32_t last_end = fill;  // in [from, to), or fill for none
    for (std::uint32_t to = from; to <= std::min(fill, from + 200); ++to) {
      differ("lastEnd", {from, to}, bits.lastEnd(from, to), last_end == fill ? to : last_end);
      if (to < fill && plain.end(to)) last_end = to;
    }
    differ("lastEnd", {from, fill}, bits.lastEnd(from, fill), plain.lastEnd(from, fill));
  }

  // From line starts to the carriage returns after them that have a byte
  // after them: the next five, and from the first start the last.
  std::vector<std::uint32_t> ends;
  for (std::uint32_t at = 0; at + 1 < fill; ++at) {
    if (plain.end(at)) ends.push_back(at);
  }
  std::vector<std::uint32_t> starts = {0};
  for (const std::uint32_t end : ends) {
    differ("afterEnd", {end}, bits.afterEnd(end), plain.afterEnd(end));
    starts.push_back(plain.afterEnd(end));
  }
  const std::size_t start_step = starts.size() <= 200 ? 1 : 7;
  for (std::size_t s = 0; s < starts.size(); s += start_step) {
    const std::uint32_t from = starts[s];
    const auto first = std::lower_bound(ends.begin(), ends.end(), from);
    for (auto end = first; end != ends.end(); ++end) {
      if (end - first >= 5 && (s != 0 || end + 1 != ends.end())) continue;
      for (const std::uint32_t longest :
           {0u, 1u, 5u, 62u, 63u, 64u, 125u, 126u, 127u, 128u, 189u, 200u, 1000u}) {
        differ("lastEndBeforeLongLine", {from, *end, longest},
               bits.lastEndBeforeLongLine(from, *end, longest),
               plain.lastEndBeforeLongLine(from, *end, longest));
      }
    }
  }
  return found;
}

template <class Body>
void atEveryLevel(Body body) {
  const scan::Level before = scan::currentLevel();
  for (const scan::Level level : scan::availableLevels()) {
    SCOPED_TRACE(static_cast<int>(level));
    scan::useLevel(level);
    body();
  }
  scan::useLevel(before);
}

std::string lines(std::size_t count, std::string_view line) {
  std::string data;
  for (std::size_t i = 0; i < count; ++i) data += std::string(line) + "\r\n";
  return data;
}

TEST(LineBitsTest, EveryQueryMatchesThePlainLoop) {
  std::string every_byte;  // each byte value after a carriage return and after a letter
  for (int byte = 0; byte < 256; ++byte) every_byte += "\r"s + char(byte) + "a" + char(byte);
  std::string across_a_stretch = std::string(4095, 'a') + "\r\nb\r\n";  // 4096: 64 words
  across_a_stretch += lines(100, "c.ZIP");
  // A line of 126 bytes holds a whole word of 64 from every place but one.
  std::string long_at_every_place;
  for (int lead = 0; lead < 64; ++lead) {
    long_at_every_place += std::string(lead, 'a') + "\r" + std::string(126, 'x') + "\r";
  }
  struct Row {
    std::string name;
    std::string data;
  };
  // clang-format off
  const Row kRows[] = {
      // name                              data
      {"empty",                            ""},
      {"one byte",                         "a"},
      {"a carriage return",                "\r"},
      {"a line feed first",                "\nab\r\n"},
      {"lines of a listing",               lines(40, "GAME.ZIP   1234  a game") + "NEWS.TXT\r\n"},
      {"line feeds alone and after CR",    "a\nb\r\nc\n\rd\r\r\ne\n\n\r\n"},
      {"NUL and Ctrl-Z",                   "a\0b\x1a" "c\r\n\0\r\n\x1a\r\n"s},
      {"CR LF across a word",              std::string(63, 'a') + "\r\n" + std::string(63, 'b') + "\r\n"},
      {"line feed at a word's start",      std::string(64, 'a') + "\n" + std::string(70, 'b') + "\r\n"},
      {"CR LF across 64 words",            across_a_stretch},
      {"keys at a word's end",             std::string(61, 'x') + ".ZIP" + std::string(59, 'x') + ".EX" + "E\r\n"},
      {"near misses and dots",             lines(20, "A.ZI P .EX .ZIQ ....") + ".ZIP"},
      {"a key at the buffer's end",        "ab\r\n.EXE"},
      {"a key cut by the buffer's end",    "ab\r\n.EX"},
      {"long lines",                       std::string(300, 'x') + "\r\n" + std::string(130, 'y') + "\r" + lines(5, "z") + std::string(1100, 'w') + "\r\n"},
      {"126 bytes at every place",         long_at_every_place},
      {"every byte value",                 every_byte},
  };
  // clang-format on
  atEveryLevel([&] {
    for (const Row& row : kRows) {
      SCOPED_TRACE(row.name);
      EXPECT_EQ(differences(row.data), "");
    }
  });
}

TEST(LineBitsTest, RandomBuffersMatchThePlainLoop) {
  static constexpr std::string_view kAlphabet = "aaaaxx  ..ZIPEX\r\r\r\n\n\n\0\x1a"sv;
  atEveryLevel([&] {
    for (unsigned seed = 1; seed <= 60; ++seed) {
      SCOPED_TRACE(seed);
      std::mt19937 random(seed);
      const std::size_t size = seed % 10 == 0 ? 5000 + random() % 5000 : random() % 400;
      std::string data;
      while (data.size() < size) {
        // Now and then a run without stops, so that lines grow long.
        if (random() % 16 == 0) data.append(random() % 300, 'q');
        if (random() % 8 == 0) data += random() % 2 == 0 ? ".ZIP" : ".EXE";
        data += kAlphabet[random() % kAlphabet.size()];
      }
      EXPECT_EQ(differences(data), "");
    }
  });
}

// A refill starts the bits anew: nothing of the bytes before stays known, not
// even the carriage return that ended them, and the first key is searched
// for again.
TEST(LineBitsTest, StartingOverForgetsTheBytesBefore) {
  BitsFixture fixture(std::string(186, 'a') + "X.ZIP\r");  // three whole words
  LineBits& bits = fixture.bits;
  EXPECT_EQ(bits.firstKeyFrom(0, keySet()), 187u);
  bits.knowTo(bits.filledWords());
  const std::string next = "\nb.EXE\r\n";
  std::copy(next.begin(), next.end(), fixture.bytes.begin());
  bits.startOver(static_cast<std::uint32_t>(next.size()));
  EXPECT_EQ(bits.knownWords(), 0u);
  EXPECT_EQ(bits.filledWords(), 1u);
  EXPECT_EQ(bits.firstKeyFrom(0, keySet()), 2u);
  EXPECT_EQ(bits.firstOdd(0, 8), 0u);  // the line feed follows no carriage return
  bits.knowTo(bits.filledWords());
  EXPECT_EQ(bits.firstStopFrom(1), 6u);
  EXPECT_EQ(bits.firstStopFrom(8), 8u);  // the bytes after the buffered ones are NUL
}

}  // namespace
}  // namespace voltally
