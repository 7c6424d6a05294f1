// LineBits is what a reader of many lines knows of the bytes in its buffer,
// one bit a byte in words of 64 (see scan::findLineWords): the carriage
// returns that end lines, the stops, and the dots where a key may start,
// found a stretch at a time as the reads reach them. From them it tells where
// a line ends, whether a line holds a key and how far lines may be passed
// over; it reads no file and raises nothing. ChannelBuffer keeps one over its
// bytes and starts it anew at each refill; InputChannel asks it.
//
// A stop is a carriage return or an odd byte. An odd byte changes how a line
// reads without ending it: NUL, Ctrl-Z (1Ah), or a line feed that does not
// directly follow a carriage return. A line without one reads as its bytes.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "text/byte_scan.h"

namespace voltally {

class LineBits {
 public:
  // The bytes of NUL that must follow the buffered ones: a word of line bits
  // covers 64 bytes, and a key read at a dot four.
  static constexpr std::size_t kPadding = 64;

  // The words of line bits for a buffer of `capacity` bytes, and one more.
  struct Words {
    explicit Words(std::size_t capacity);
    std::unique_ptr<std::uint64_t[]> ends;
    std::unique_ptr<std::uint64_t[]> stops;
    std::unique_ptr<std::uint64_t[]> dots;
  };

  // Over the buffer `bytes` (its capacity and kPadding more), with `words`
  // of that capacity; it holds no bytes until startOver.
  LineBits(char* bytes, Words& words)
      : bytes_(bytes),
        ends_(words.ends.get()),
        stops_(words.stops.get()),
        dots_(words.dots.get()) {}

  // The buffer now holds `fill` bytes: what was known of the ones before goes,
  // and the kPadding bytes after them are set to NUL. After the words of the
  // bytes comes one word of stops only, which ends every search for a stop.
  void startOver(std::uint32_t fill);

  // The buffer, as given.
  const char* bytes() const { return bytes_; }

  // The words known so far: of the `filledWords()` words of the buffered
  // bytes, those found, and once they all are, the word of stops after them.
  std::uint32_t knownWords() const { return known_words_; }
  std::uint32_t filledWords() const { return filled_words_; }
  // Finds the words up to `word`, or all of them (the word of stops
  // included) when `word` lies beyond.
  void knowTo(std::uint32_t word);

  // How far the first stop lies from bit `shift` of word `word`, 127 or more
  // when it lies beyond the 127 bits from there; words `word` to `word` + 2
  // must be known. Taken without a branch on the bits: whether a listing's
  // line ends in the next word or the one after is missed too often to guess.
  // No word counted is 0, as the count of 0 would take a test of its own.
  std::uint32_t firstStopWithin127(std::uint32_t word, std::uint32_t shift) const {
    const std::uint64_t* const words = stops_ + word;
    // The 128 bits from `shift` on, as two words; a shift by 64 - shift,
    // which may be 64, is taken in two steps.
    const std::uint64_t low = words[0] >> shift | words[1] << 1 << (63 - shift);
    const std::uint64_t high = words[1] >> shift | words[2] << 1 << (63 - shift);
    const std::uint64_t low_empty = ((low | (0 - low)) >> 63) ^ 1;  // 1 when low is 0
    const auto in_low = static_cast<std::uint32_t>(std::countr_zero(low | low_empty << 63));
    const auto in_high =
        static_cast<std::uint32_t>(std::countr_zero(high | std::uint64_t{1} << 63));
    return in_low + ((in_high + 1) & (0u - static_cast<std::uint32_t>(low_empty)));
  }

  // The first stop at or after `from`, which lies in the buffered bytes; all
  // words must be known. The word of stops after them ends the search.
  std::uint32_t firstStopFrom(std::uint32_t from) const {
    std::uint32_t word = from / 64;
    std::uint64_t bits = stops_[word] & ~std::uint64_t{0} << (from % 64);
    while (bits == 0) bits = stops_[++word];
    return word * 64 + static_cast<std::uint32_t>(std::countr_zero(bits));
  }

  // Whether a key starts at one of the dots of the `length` bytes (below
  // 127) from bit `shift` of word `word`, bytes without a stop among them, as
  // dotsStartKey takes them; words `word` to `word` + 2 must be known.
  bool windowStartsKey(std::uint32_t word, std::uint32_t shift, std::uint32_t length,
                       const scan::ExtensionSet& keys) const {
    const std::uint64_t* const words = dots_ + word;
    std::uint64_t low = words[0] >> shift | words[1] << 1 << (63 - shift);
    std::uint64_t high = words[1] >> shift | words[2] << 1 << (63 - shift);
    low &= length >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << length) - 1;
    high &= length > 64 ? (std::uint64_t{1} << (length - 64)) - 1 : 0;
    const char* const start = bytes_ + std::size_t{word} * 64 + shift;
    for (; low != 0; low &= low - 1) {
      if (keys.startsAt(start + std::countr_zero(low))) return true;
    }
    for (; high != 0; high &= high - 1) {
      if (keys.startsAt(start + 64 + std::countr_zero(high))) return true;
    }
    return false;
  }

  // Whether a key starts at one of the dots in [start, stop), bytes without
  // a stop among them whose words are known; a key holds no stop either, so
  // one that starts there ends there too.
  bool dotsStartKey(std::uint32_t start, std::uint32_t stop, const scan::ExtensionSet& keys) const {
    for (std::uint32_t word = start / 64; word * 64 < stop; ++word) {
      std::uint64_t bits = dots_[word];
      if (word == start / 64) bits &= ~std::uint64_t{0} << (start % 64);
      if (stop - word * 64 < 64) bits &= (std::uint64_t{1} << (stop % 64)) - 1;
      for (; bits != 0; bits &= bits - 1) {
        if (keys.startsAt(bytes_ + std::size_t{word} * 64 + std::countr_zero(bits))) return true;
      }
    }
    return false;
  }

  // Where the line after the carriage return at `end` starts: past a line
  // feed right after it. The byte after `end` is buffered.
  std::uint32_t afterEnd(std::uint32_t end) const {
    return end + (bytes_[end + 1] == '\n' ? 2 : 1);
  }

  // The first odd byte in [from, to), or `to`; finds the words it needs.
  std::uint32_t firstOdd(std::uint32_t from, std::uint32_t to);
  // The last carriage return in [from, to), or `to` when there is none; the
  // words up to `to` must be known.
  std::uint32_t lastEnd(std::uint32_t from, std::uint32_t to) const;
  // Of the lines from `from` to the one that the carriage return `last_end`
  // ends, the carriage return that ends the last one before a line of more
  // than `longest` bytes, or `last_end` when none is that long; `from` itself
  // when the first line is. The words up to `last_end` must be known.
  std::uint32_t lastEndBeforeLongLine(std::uint32_t from, std::uint32_t last_end,
                                      std::uint32_t longest) const;

  // Where the first of `keys` starts at or after `from` in the bytes that
  // startOver was given, or their end when none does. The place is kept and
  // searched for again only once `from` reaches it, so `keys` must be the
  // same at every call until the next startOver.
  std::uint32_t firstKeyFrom(std::uint32_t from, const scan::ExtensionSet& keys) {
    if (key_at_ <= from) {
      key_at_ = static_cast<std::uint32_t>(keys.findIn(bytes_ + from, bytes_ + fill_) - bytes_);
    }
    return key_at_;
  }

 private:
  // Words found at a time, ahead of the reads that need them.
  static constexpr std::uint32_t kWordsAtATime = 64;

  void findMore();

  char* bytes_;
  std::uint64_t* ends_;
  std::uint64_t* stops_;
  std::uint64_t* dots_;
  std::uint32_t fill_ = 0;
  std::uint32_t known_words_ = 0;
  std::uint32_t filled_words_ = 0;
  bool cr_before_unknown_ = false;  // the last known byte is a carriage return
  std::uint32_t key_at_ = 0;        // see firstKeyFrom; 0 when not searched
};

}  // namespace voltally
