#include "input/line_bits.h"

#include <algorithm>
#include <cstring>

namespace voltally {

LineBits::Words::Words(std::size_t capacity)
    : ends(new std::uint64_t[(capacity + 63) / 64 + 1]),
      stops(new std::uint64_t[(capacity + 63) / 64 + 1]),
      dots(new std::uint64_t[(capacity + 63) / 64 + 1]) {}

void LineBits::startOver(std::uint32_t fill) {
  fill_ = fill;
  std::memset(bytes_ + fill, 0, kPadding);
  filled_words_ = (fill + 63) / 64;
  ends_[filled_words_] = 0;
  stops_[filled_words_] = ~std::uint64_t{0};
  dots_[filled_words_] = 0;
  known_words_ = 0;
  cr_before_unknown_ = false;
  key_at_ = 0;
}

// Finds the words of the next stretch of the buffer; once all are known, the
// word of stops only after them is known too.
void LineBits::findMore() {
  const std::uint32_t count = std::min(kWordsAtATime, filled_words_ - known_words_);
  cr_before_unknown_ =
      scan::findLineWords(bytes_ + std::size_t{known_words_} * 64, count, ends_ + known_words_,
                          stops_ + known_words_, dots_ + known_words_, cr_before_unknown_);
  known_words_ += count;
  if (known_words_ == filled_words_) ++known_words_;
}

void LineBits::knowTo(std::uint32_t word) {
  while (known_words_ <= word && known_words_ <= filled_words_) findMore();
}

std::uint32_t LineBits::firstOdd(std::uint32_t from, std::uint32_t to) {
  for (std::uint32_t word = from / 64; word * 64 < to; ++word) {
    knowTo(word);
    std::uint64_t bits = stops_[word] & ~ends_[word];
    if (word == from / 64) bits &= ~std::uint64_t{0} << (from % 64);
    if (bits != 0)
      return std::min(to, word * 64 + static_cast<std::uint32_t>(std::countr_zero(bits)));
  }
  return to;
}

std::uint32_t LineBits::lastEnd(std::uint32_t from, std::uint32_t to) const {
  if (to <= from) return to;
  for (std::uint32_t word = (to - 1) / 64 + 1; word-- > from / 64;) {
    std::uint64_t bits = ends_[word];
    if (word == (to - 1) / 64 && to % 64 != 0) bits &= (std::uint64_t{1} << (to % 64)) - 1;
    if (word == from / 64) bits &= ~std::uint64_t{0} << (from % 64);
    if (bits != 0) return word * 64 + 63 - static_cast<std::uint32_t>(std::countl_zero(bits));
  }
  return to;
}

std::uint32_t LineBits::lastEndBeforeLongLine(std::uint32_t from, std::uint32_t last_end,
                                              std::uint32_t longest) const {
  // Such a line holds at least this many whole words without an end; where
  // no run of them is, every line fits.
  const std::uint32_t long_line_words = longest + 1 >= 63 ? (longest + 1 - 63) / 64 : 0;
  std::uint32_t run = 0;
  for (std::uint32_t word = from / 64; word <= last_end / 64 && run < long_line_words; ++word) {
    run = ends_[word] == 0 ? run + 1 : 0;
  }
  if (run < long_line_words) return last_end;
  std::uint32_t start = from;   // of the current line
  std::uint32_t passed = from;  // the end of the line before it, or `from`
  for (std::uint32_t word = from / 64; word <= last_end / 64; ++word) {
    std::uint64_t bits = ends_[word];
    if (word == from / 64) bits &= ~std::uint64_t{0} << (from % 64);
    while (bits != 0) {
      const std::uint32_t end = word * 64 + static_cast<std::uint32_t>(std::countr_zero(bits));
      if (end > last_end) return last_end;
      if (end - start > longest) return passed;
      passed = end;
      start = afterEnd(end);
      bits &= bits - 1;
    }
  }
  return last_end;
}

}  // namespace voltally
