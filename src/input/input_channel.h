// InputChannel reads one open host file or character device from its start
// to its end, through its own buffer, as comma-delimited items or as lines.
// InputChannels owns one per open channel number; tests build channels over
// MemoryFileSystem.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "platform/file_system.h"
#include "text/byte_scan.h"

namespace voltally {

class InputChannel {
 public:
  // A disk file is read in large refills, so that the host's reads cost
  // little beside the scan of the bytes; a device one byte at a time, as typed.
  static constexpr std::size_t kDiskBufferSize = 128 * 1024;
  static constexpr std::size_t kDeviceBufferSize = 1;
  // The most bytes an item's raw text or a line can hold.
  static constexpr std::size_t kMaxReadLength = 32766;

  // The memory a channel reads through. A closed disk channel's serves the
  // next one, so that a run of many small listings allocates it once.
  struct Buffers {
    explicit Buffers(std::size_t capacity);
    std::size_t capacity;
    // capacity bytes, and 64 bytes of NUL behind the buffered ones, so that
    // the line bits of the last reach no further.
    std::unique_ptr<char[]> bytes;
    std::unique_ptr<std::uint64_t[]> ends;
    std::unique_ptr<std::uint64_t[]> stops;
    std::unique_ptr<std::uint64_t[]> dots;
    // The text being collected, kept from read to read so that no read
    // allocates.
    std::array<char, kMaxReadLength> text;
  };

  // Takes over `handle`, open for reading. A device reads one byte per host
  // read and knows no Ctrl-Z; a disk file reads up to kDiskBufferSize bytes
  // per host read and ends at its first Ctrl-Z (0x1A). `buffers`, of a disk
  // file's capacity, are used instead of new ones.
  InputChannel(platform::FileSystem& files, platform::FileHandle handle, bool device,
               std::unique_ptr<Buffers> buffers = nullptr);
  // Releases the handle if close() has not; a host failure then goes unseen.
  ~InputChannel();
  InputChannel(const InputChannel&) = delete;
  InputChannel& operator=(const InputChannel&) = delete;

  // The value of the next item: blanks before it are passed over; a quoted
  // item runs to the next quote (commas and line ends included) and is taken
  // as it is; an unquoted one runs to a comma, a carriage return or the end
  // of the data and loses its leading blanks, tabs and line feeds and its
  // trailing blanks. NUL bytes and the line feeds inside an unquoted item are
  // dropped. Reading stops right after the comma or the line end (CR, CR LF)
  // that ends the item. The view stays valid until the next read or close.
  // Raises 62 when the data ends before anything but blanks, 5 when the raw
  // text passes kMaxReadLength bytes, and the read failures of the host (70
  // for a lock, otherwise 57 on a device and 75 on a disk file). After any of
  // them the channel stays at the position reached; after 62 every read
  // raises 62.
  std::string_view readItem();
  // Whether the item readItem delivered last ran lines together: a line feed
  // without a carriage return was dropped inside it, with something other
  // than blanks and tabs before it and something other than blanks after it,
  // so that what its file shows as two lines is one item.
  bool itemRanLinesTogether() const { return ran_lines_together_; }

  // The next line: every byte up to a carriage return (which, with a line
  // feed right after it, is consumed) or the end of the data, NUL bytes
  // dropped. A line feed is kept and does not end the line; neither does a
  // carriage return that directly follows line feeds, and it is kept too.
  // Raises as readItem does, 62 when the data has already ended.
  // A line that lies wholly in the buffer with none of those bytes inside it,
  // which is nearly every line of a listing, is handed out where it lies;
  // only the others are assembled.
  std::string_view readLine() {
    const std::string_view line = lineOrEnd();
    if (line.data() == nullptr) raiseEndOfData();
    return line;
  }

  // The next line that holds one of `keys`, read as readLine reads it; the
  // lines before it are read and passed over. Nothing when the data ends
  // first, where readLine raises 62: the usual end of a listing's scan then
  // costs no unwinding. Raises as readLine does for anything else, also for
  // a line passed over (5 past 32,766 bytes, a failing refill). The lines
  // that the buffer shows plainly, without a byte that changes them, are
  // passed over many at a time, with no scan of their own.
  std::optional<std::string_view> readLineHolding(const scan::ExtensionSet& keys);

  // Calls visit(line) for each line to the end of the data that holds one
  // of `keys`: the lines that readLineHolding would hand out, one call after
  // another, until it finds the end. Raises as readLineHolding does; a visit
  // that raises leaves the read index after its line. The lines that the
  // buffer shows plainly are visited in one pass over the line bits, a key
  // looked for only at their dots.
  template <class Visit>
  void forEachLineHolding(const scan::ExtensionSet& keys, Visit&& visit) {
    for (;;) {
      visitPlainLinesHolding(keys, visit);
      const std::optional<std::string_view> line = readLineHolding(keys);
      if (!line) return;
      visit(*line);
    }
  }

  // Releases the handle. Raises 70 when a lock makes the host's close fail,
  // 75 for any other failure; the handle is released all the same.
  void close();
  // The buffers of a disk channel, for another; nothing for a device.
  std::unique_ptr<Buffers> takeBuffers() && { return device_ ? nullptr : std::move(buffers_); }

 private:
  static constexpr int kEndOfData = -1;
  // Lines without a key read one by one before the rest of such a run is
  // passed over in bulk.
  static constexpr int kLinesBeforeBulk = 4;
  // Words of line bits found at a time, ahead of the reads that need them.
  static constexpr std::uint32_t kLineWordsAtATime = 64;

  // The next line as readLine reads it, or a view without data at the end
  // of the data.
  std::string_view lineOrEnd() {
    // Most lines end within the 127 bytes from the read index, whose line
    // bits lie in the three words from its own. The bits take a line feed
    // right after a carriage return for the end of a line; at the read index
    // it is not, as after a text that passed its limit on that carriage
    // return.
    const std::uint32_t word = index_ / 64;
    if (word + 2 < known_words_ && buffer_[index_] != '\n') {
      const std::uint32_t length = firstStopWithin127(stops_ + word, index_ % 64);
      const std::uint32_t stop = index_ + length;
      if (length < 127 && stop + 1 < fill_ && buffer_[stop] == '\r') return takeLineTo(stop);
    }
    return lineBeyondKnownEnds();
  }
  [[noreturn]] static void raiseEndOfData();

  // Visits the lines holding keys from the read index on and passes over the
  // others, while they lie whole in the buffer with none of the bytes that
  // change a line inside (the lines that passOverLinesWithout passes over):
  // up to the first other line, and short of the last buffered byte, after
  // which a line feed may yet come. Each such line reads as its bytes.
  template <class Visit>
  void visitPlainLinesHolding(const scan::ExtensionSet& keys, Visit& visit) {
    // A line feed at the read index is the first byte of a line, whatever
    // stands before it (see readLine).
    if (device_ || index_ + 1 >= fill_ || buffer_[index_] == '\n') return;
    knowLineWordsTo(filled_words_);
    const std::uint32_t last = fill_ - 1;
    for (;;) {
      const std::uint32_t start = index_;
      const std::uint32_t word = start / 64;
      const std::uint32_t shift = start % 64;
      // Most lines end within the 127 bytes from their start, whose bits
      // lie in the three words from its own: their end and their dots are
      // then taken from those without a branch on where they lie.
      const bool windowed = word + 2 < known_words_;
      const std::uint32_t length = windowed ? firstStopWithin127(stops_ + word, shift) : 127;
      const std::uint32_t stop = length < 127 ? start + length : firstStopFrom(start);
      if (stop >= last || buffer_[stop] != '\r' || stop - start > kMaxReadLength) return;
      index_ = afterEnd(stop);
      const bool holds = length < 127 ? windowStartsKey(word, shift, length, keys)
                                      : dotsStartKey(start, stop, keys);
      if (holds) visit(std::string_view(buffer_ + start, stop - start));
    }
  }

  // Whether a key starts at one of the dots of the `length` bytes (below
  // 127) from bit `shift` of dots word `word`, a line as dotsStartKey takes.
  bool windowStartsKey(std::uint32_t word, std::uint32_t shift, std::uint32_t length,
                       const scan::ExtensionSet& keys) const {
    const std::uint64_t* const words = dots_ + word;
    std::uint64_t low = words[0] >> shift | words[1] << 1 << (63 - shift);
    std::uint64_t high = words[1] >> shift | words[2] << 1 << (63 - shift);
    low &= length >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << length) - 1;
    high &= length > 64 ? (std::uint64_t{1} << (length - 64)) - 1 : 0;
    const char* const start = buffer_ + std::size_t{word} * 64 + shift;
    for (; low != 0; low &= low - 1) {
      if (keys.startsAt(start + std::countr_zero(low))) return true;
    }
    for (; high != 0; high &= high - 1) {
      if (keys.startsAt(start + 64 + std::countr_zero(high))) return true;
    }
    return false;
  }

  // The first stop at or after `from`; all line bits are known. The word of
  // stops after the buffered ones ends the search.
  std::uint32_t firstStopFrom(std::uint32_t from) const {
    std::uint32_t word = from / 64;
    std::uint64_t bits = stops_[word] & ~std::uint64_t{0} << (from % 64);
    while (bits == 0) bits = stops_[++word];
    return word * 64 + static_cast<std::uint32_t>(std::countr_zero(bits));
  }

  // Whether a key starts at one of the dots in [start, stop), bytes without
  // a stop among them; a key holds no such byte either, so one that starts
  // there ends there too.
  bool dotsStartKey(std::uint32_t start, std::uint32_t stop, const scan::ExtensionSet& keys) const {
    for (std::uint32_t word = start / 64; word * 64 < stop; ++word) {
      std::uint64_t bits = dots_[word];
      if (word == start / 64) bits &= ~std::uint64_t{0} << (start % 64);
      if (stop - word * 64 < 64) bits &= (std::uint64_t{1} << (stop % 64)) - 1;
      for (; bits != 0; bits &= bits - 1) {
        if (keys.startsAt(buffer_ + word * 64 + std::countr_zero(bits))) return true;
      }
    }
    return false;
  }

  // The next byte, or kEndOfData. Inline for the bytes already buffered,
  // which are nearly all of them.
  int takeByte() {
    if (index_ < fill_) {
      const auto byte = static_cast<unsigned char>(buffer_[index_]);
      if (byte != kCtrlZ || device_) {
        ++index_;
        return byte;
      }
    }
    return takeByteSlowly();
  }
  int takeByteSlowly();
  void refill();
  void pushBack() { --index_; }

  // How far the first stop lies from bit `shift` of words[0], 127 or more
  // when it lies beyond the 127 bits from there. Taken without a branch on
  // the bits: whether a listing's line ends in the next word or the one
  // after is missed too often to guess. No word counted is 0, as the count
  // of 0 would take a test of its own.
  static std::uint32_t firstStopWithin127(const std::uint64_t* words, std::uint32_t shift) {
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

  // The line from the read index to the carriage return at `stop`, taken
  // with the line feed after it, if any; the byte after `stop` is buffered.
  std::string_view takeLineTo(std::uint32_t stop) {
    const std::uint32_t start = index_;
    index_ = afterEnd(stop);
    return {buffer_ + start, stop - start};
  }
  std::string_view lineBeyondKnownEnds();
  void findMoreLineWords();
  void knowLineWordsTo(std::uint32_t word);
  void passOverLinesWithout(const scan::ExtensionSet& keys);
  std::uint32_t firstOdd(std::uint32_t from, std::uint32_t to);
  std::uint32_t lastEnd(std::uint32_t from, std::uint32_t to);
  std::uint32_t lastEndBeforeLongLine(std::uint32_t from, std::uint32_t last_end);
  // Where the line after the carriage return at `end` starts; the byte
  // after `end` is buffered.
  std::uint32_t afterEnd(std::uint32_t end) const {
    return end + (buffer_[end + 1] == '\n' ? 2 : 1);
  }
  std::string_view assembleLine();
  void append(int byte);
  void appendBuffered(const char* stop);
  void appendRun(std::uint8_t stops);
  void appendLineRun();
  void skipLineFeed();
  void collectQuoted();
  void collectUnquoted(int first);
  void noteDroppedLineFeed();
  std::string_view itemValue() const;
  std::string_view text() const { return std::string_view(text_.data(), length_); }

  static constexpr unsigned char kCtrlZ = 0x1A;

  platform::FileSystem& files_;
  platform::FileHandle handle_;
  bool open_ = true;
  bool device_;
  bool end_of_data_ = false;
  std::uint32_t capacity_;
  std::uint32_t fill_ = 0;
  std::uint32_t index_ = 0;
  std::unique_ptr<Buffers> buffers_;
  // Of buffers_, at hand.
  char* buffer_;
  // The line bits of the buffered bytes (see scan::findLineWords), 64 to a
  // word, found as the reads reach them: known_words_ of them so far,
  // filled_words_ in all, and after those one word of stops only (and of no
  // dots). A refill starts them anew.
  std::uint64_t* ends_;
  std::uint64_t* stops_;
  std::uint64_t* dots_;
  std::uint32_t known_words_ = 0;
  std::uint32_t filled_words_ = 0;
  bool cr_before_unknown_ = false;  // the last known byte is a carriage return
  // Where the first key lies after the read index, fill_ when none does;
  // searched for again once the read index reaches it, and after a refill,
  // which sets it to 0.
  std::uint32_t key_at_ = 0;
  std::array<char, kMaxReadLength>& text_;
  std::size_t length_ = 0;
  // Of the item being read: the length of its text at the first line feed
  // dropped after something but blanks and tabs, or kNoLineFeed.
  static constexpr std::size_t kNoLineFeed = static_cast<std::size_t>(-1);
  std::size_t line_feed_at_ = kNoLineFeed;
  bool ran_lines_together_ = false;
};

}  // namespace voltally
