// InputChannel reads one open host file or character device from its start
// to its end, through its own buffer, as comma-delimited items or as lines.
// InputChannels owns one per open channel number; tests build channels over
// MemoryFileSystem.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "platform/file_system.h"

namespace voltally {

class InputChannel {
 public:
  // A disk file is read in large refills, so that the host's reads cost
  // little beside the scan of the bytes; a device one byte at a time, as typed.
  static constexpr std::size_t kDiskBufferSize = 128 * 1024;
  static constexpr std::size_t kDeviceBufferSize = 1;
  // The most bytes an item's raw text or a line can hold.
  static constexpr std::size_t kMaxTextLength = 32766;

  // Takes over `handle`, open for reading. A device reads one byte per host
  // read and knows no Ctrl-Z; a disk file reads up to kDiskBufferSize bytes
  // per host read and ends at its first Ctrl-Z (0x1A).
  InputChannel(platform::FileSystem& files, platform::FileHandle handle, bool device);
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
  // text passes kMaxTextLength bytes, and the read failures of the host (70
  // for a lock, otherwise 57 on a device and 75 on a disk file). After any of
  // them the channel stays at the position reached; after 62 every read
  // raises 62.
  std::string_view readItem();

  // The next line: every byte up to a carriage return (which, with a line
  // feed right after it, is consumed) or the end of the data, NUL bytes
  // dropped. A line feed is kept and does not end the line; neither does a
  // carriage return that directly follows line feeds, and it is kept too.
  // Raises as readItem does, 62 when the data has already ended.
  // A line that lies wholly in the buffer with none of those bytes inside it,
  // which is nearly every line of a listing, is handed out where it lies;
  // only the others are assembled.
  std::string_view readLine();

  // Releases the handle. Raises 70 when a lock makes the host's close fail,
  // 75 for any other failure; the handle is released all the same.
  void close();

  bool isDevice() const { return device_; }
  bool atEndOfData() const { return end_of_data_; }

 private:
  static constexpr int kEndOfData = -1;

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

  std::string_view assembleLine();
  void append(int byte);
  void appendBuffered(const char* stop);
  void appendRun(std::uint8_t stops);
  void appendLineRun();
  void skipLineFeed();
  void collectQuoted();
  void collectUnquoted(int first);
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
  std::unique_ptr<char[]> buffer_;
  // The text being collected, kept from read to read so that no read
  // allocates.
  std::array<char, kMaxTextLength> text_;
  std::size_t length_ = 0;
};

}  // namespace voltally
