// InputChannel reads one open host file or character device from its start
// to its end, as comma-delimited items or as lines, through a ChannelBuffer;
// the lines that hold none of a set of keys it passes over many at a time,
// by their line bits. InputChannels owns one per open channel number; tests
// build channels over MemoryFileSystem.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "input/channel_buffer.h"
#include "input/line_bits.h"
#include "platform/file_system.h"
#include "text/byte_scan.h"

namespace voltally {

class InputChannel {
 public:
  static constexpr std::size_t kDiskBufferSize = ChannelBuffer::kDiskBufferSize;
  static constexpr std::size_t kDeviceBufferSize = ChannelBuffer::kDeviceBufferSize;
  // The most bytes an item's raw text or a line can hold.
  static constexpr std::size_t kMaxReadLength = ChannelBuffer::kMaxReadLength;

  // The memory a channel reads through; a closed disk channel's serves the
  // next one.
  using Buffers = ChannelBuffer::Buffers;

  // Takes over `handle`, open for reading. A device reads one byte per host
  // read and knows no Ctrl-Z; a disk file reads up to kDiskBufferSize bytes
  // per host read and ends at its first Ctrl-Z (0x1A). `buffers`, of a disk
  // file's capacity, are used instead of new ones.
  // Releases the handle when destroyed if close() has not; a host failure
  // then goes unseen.
  InputChannel(platform::FileSystem& files, platform::FileHandle handle, bool device,
               std::unique_ptr<Buffers> buffers = nullptr)
      : buffer_(files, handle, device, std::move(buffers)) {}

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
  void close() { buffer_.close(); }
  // The buffers of a disk channel, for another; nothing for a device.
  std::unique_ptr<Buffers> takeBuffers() && { return std::move(buffer_).takeBuffers(); }

 private:
  static constexpr int kEndOfData = ChannelBuffer::kEndOfData;
  // Lines without a key read one by one before the rest of such a run is
  // passed over in bulk.
  static constexpr int kLinesBeforeBulk = 4;

  // The next line as readLine reads it, or a view without data at the end
  // of the data.
  std::string_view lineOrEnd() {
    // Most lines end within the 127 bytes from the read index, whose line
    // bits lie in the three words from its own. The bits take a line feed
    // right after a carriage return for the end of a line; at the read index
    // it is not, as after a text that passed its limit on that carriage
    // return.
    const char* const bytes = buffer_.bytes();
    const std::uint32_t index = buffer_.index();
    const LineBits& bits = buffer_.lineBits();
    const std::uint32_t word = index / 64;
    if (word + 2 < bits.knownWords() && bytes[index] != '\n') {
      const std::uint32_t length = bits.firstStopWithin127(word, index % 64);
      const std::uint32_t stop = index + length;
      if (length < 127 && stop + 1 < buffer_.fill() && bytes[stop] == '\r') return takeLineTo(stop);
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
    if (buffer_.device() || buffer_.index() + 1 >= buffer_.fill() ||
        buffer_.bytes()[buffer_.index()] == '\n') {
      return;
    }
    LineBits& bits = buffer_.lineBits();
    bits.knowTo(bits.filledWords());
    const std::uint32_t last = buffer_.fill() - 1;
    for (;;) {
      const std::uint32_t start = buffer_.index();
      const std::uint32_t word = start / 64;
      const std::uint32_t shift = start % 64;
      // Most lines end within the 127 bytes from their start, whose bits
      // lie in the three words from its own: their end and their dots are
      // then taken from those without a branch on where they lie.
      const bool windowed = word + 2 < bits.knownWords();
      const std::uint32_t length = windowed ? bits.firstStopWithin127(word, shift) : 127;
      const std::uint32_t stop = length < 127 ? start + length : bits.firstStopFrom(start);
      if (stop >= last || buffer_.bytes()[stop] != '\r' || stop - start > kMaxReadLength) return;
      buffer_.skipTo(bits.afterEnd(stop));
      const bool holds = length < 127 ? bits.windowStartsKey(word, shift, length, keys)
                                      : bits.dotsStartKey(start, stop, keys);
      if (holds) visit(std::string_view(buffer_.bytes() + start, stop - start));
    }
  }

  // The line from the read index to the carriage return at `stop`, taken
  // with the line feed after it, if any; the byte after `stop` is buffered.
  std::string_view takeLineTo(std::uint32_t stop) {
    const std::uint32_t start = buffer_.index();
    buffer_.skipTo(buffer_.lineBits().afterEnd(stop));
    return {buffer_.bytes() + start, stop - start};
  }
  std::string_view lineBeyondKnownEnds();
  void passOverLinesWithout(const scan::ExtensionSet& keys);
  std::string_view assembleLine();
  void appendRun(std::uint8_t stops);
  void appendLineRun();
  void skipLineFeed();
  void collectQuoted();
  void collectUnquoted(int first);
  void noteDroppedLineFeed();
  std::string_view itemValue() const;

  ChannelBuffer buffer_;
  // Of the item being read: the length of its text at the first line feed
  // dropped after something but blanks and tabs, or kNoLineFeed.
  static constexpr std::size_t kNoLineFeed = static_cast<std::size_t>(-1);
  std::size_t line_feed_at_ = kNoLineFeed;
  bool ran_lines_together_ = false;
};

}  // namespace voltally
