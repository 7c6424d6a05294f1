// ChannelBuffer is the memory and the host side of one open input channel:
// it refills its bytes from the handle and hands them out one at a time, a
// disk file's up to its first Ctrl-Z, keeps their line bits, collects the
// text of a read, and closes the handle, each host failure told as the
// channel's RunError. InputChannel reads items and lines through it; tests
// give it a handle of MemoryFileSystem.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "input/line_bits.h"
#include "platform/file_system.h"

namespace voltally {

class ChannelBuffer {
 public:
  // A disk file is read in large refills, so that the host's reads cost
  // little beside the scan of the bytes; a device one byte at a time, as typed.
  static constexpr std::size_t kDiskBufferSize = std::size_t{128} * 1024;
  static constexpr std::size_t kDeviceBufferSize = 1;
  // The most bytes the text of a read holds: an item's raw text or a line.
  static constexpr std::size_t kMaxReadLength = 32766;
  // What takeByte gives once the data has ended.
  static constexpr int kEndOfData = -1;

  // The memory a channel reads through. A closed disk channel's serves the
  // next one, so that a run of many small listings allocates it once.
  struct Buffers {
    explicit Buffers(std::size_t capacity);
    std::size_t capacity;
    std::unique_ptr<char[]> bytes;  // capacity and LineBits::kPadding bytes
    LineBits::Words words;
    // The text being collected, kept from read to read so that no read
    // allocates.
    std::array<char, kMaxReadLength> text;
  };

  // Takes over `handle`, open for reading. A device reads one byte per host
  // read and knows no Ctrl-Z; a disk file reads up to kDiskBufferSize bytes
  // per host read and ends at its first Ctrl-Z (0x1A). `buffers`, of a disk
  // file's capacity, are used instead of new ones.
  ChannelBuffer(platform::FileSystem& files, platform::FileHandle handle, bool device,
                std::unique_ptr<Buffers> buffers);
  // Releases the handle if close() has not; a host failure then goes unseen.
  ~ChannelBuffer();
  ChannelBuffer(const ChannelBuffer&) = delete;
  ChannelBuffer& operator=(const ChannelBuffer&) = delete;

  // Releases the handle. Raises 70 when a lock makes the host's close fail,
  // 75 for any other failure; the handle is released all the same.
  void close();
  // The buffers of a disk channel, for another; nothing for a device.
  std::unique_ptr<Buffers> takeBuffers() && { return device_ ? nullptr : std::move(buffers_); }

  bool device() const { return device_; }

  // The next byte, or kEndOfData: at the end of the file, or of a disk
  // file's bytes before its first Ctrl-Z, and at every call after that.
  // Refills when the buffered bytes are all taken; raises the host's read
  // failures, 70 for a lock, otherwise 57 on a device and 75 on a disk file,
  // and the channel then stays where it was. Inline for the bytes already
  // buffered, which are nearly all of them.
  int takeByte() {
    if (index_ < fill_) {
      const auto byte = static_cast<unsigned char>(bytes()[index_]);
      if (byte != kCtrlZ || device_) {
        ++index_;
        return byte;
      }
    }
    return takeByteSlowly();
  }
  // Gives back the byte that takeByte took last, which was not kEndOfData.
  void pushBack() { --index_; }

  // The buffered bytes: bytes()[index()] is the next that takeByte takes
  // while index() is short of fill(); after fill() come LineBits::kPadding
  // bytes of NUL. What a refill brings starts at 0.
  const char* bytes() const { return line_bits_.bytes(); }
  std::uint32_t index() const { return index_; }
  std::uint32_t fill() const { return fill_; }
  // Takes the buffered bytes up to `index`, from index() to fill(), as
  // takeByte would, none of them a disk file's Ctrl-Z.
  void skipTo(std::uint32_t index) { index_ = index; }
  // The line bits of the buffered bytes, started anew by each refill.
  LineBits& lineBits() { return line_bits_; }
  const LineBits& lineBits() const { return line_bits_; }

  // The text of a read, collected from startText on.
  void startText() { length_ = 0; }
  std::string_view text() const { return std::string_view(text_.data(), length_); }
  std::size_t textLength() const { return length_; }
  // Adds `byte` to the text; raises 5 when it holds kMaxReadLength bytes.
  void append(int byte);
  // Takes the buffered bytes from index() up to `stop` and adds them to the
  // text, all at once: the same as taking and appending them one by one,
  // including where the text overflows.
  void appendBuffered(const char* stop);

 private:
  static constexpr unsigned char kCtrlZ = 0x1A;

  int takeByteSlowly();
  void refill();

  platform::FileSystem& files_;
  platform::FileHandle handle_;
  bool open_ = true;
  bool device_;
  bool end_of_data_ = false;
  std::uint32_t capacity_;
  std::uint32_t fill_ = 0;
  std::uint32_t index_ = 0;
  std::unique_ptr<Buffers> buffers_;
  // Over buffers_, which it holds at hand for the reads too.
  LineBits line_bits_;
  std::array<char, kMaxReadLength>& text_;
  std::size_t length_ = 0;
};

}  // namespace voltally
