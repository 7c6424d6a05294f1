// InputChannels is the table of channel numbers 1 to 255, each free or
// holding one open InputChannel that reads a text file from start to end.
// The configuration, directory list and directory stages use it; tests give
// it an in-memory file system instead of the real one.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string_view>

#include "input/input_channel.h"
#include "text/text.h"

namespace voltally {

class DriveMap;

namespace platform {
class FileSystem;
}

class InputChannels {
 public:
  static constexpr std::int16_t kFirstChannel = 1;
  static constexpr std::int16_t kLastChannel = 255;

  explicit InputChannels(platform::FileSystem& files);
  // Closes every channel still open, as closeAll does.
  ~InputChannels();
  InputChannels(const InputChannels&) = delete;
  InputChannels& operator=(const InputChannels&) = delete;

  // Opens the existing file `name` (an MS-DOS name) under `channel`.
  // Raises RunError 52, 53, 55, 64, 68, 70, 73, 75 or 76; the channel number
  // then stays as it was.
  // In detail: the name is resolved first (52, 64, 68; see resolveDosName),
  // then the channel number is checked (52 outside 1 to 255, 55 when open),
  // then a name ending in "\" or "/" raises 53, as it names a folder;
  // then the host opens it (see DriveMap::openReadOnly): 53 for a missing file,
  // no free handle or a drive that does not exist, 76 for a missing folder,
  // 75 for a folder, FIFO or socket or a refusal by permissions, 70 for a
  // lock, 64 for a path the host cannot take. Only files and character
  // devices open; a terminal goes into raw mode (57 when it refuses) until
  // it is closed. "KYBD:" is the controlling terminal (68 without one);
  // "COM1:", "COM2:" and "PIPE:" raise 68, "SCRN:", "CONS:" and "LPT1:" to
  // "LPT3:" raise 54. No memory for the channel raises 7. 73 never arises
  // here: every open is shared.
  void openForReading(std::string_view name, std::int16_t channel);

  // A hint that `name` is likely the next file opened: the host may begin
  // to read it. Changes nothing else; raises nothing but a shortage of
  // memory (7, or std::bad_alloc).
  void expect(std::string_view name);
  // Whether a hint is heard now: when not, a caller may spare its work.
  bool readsAhead() const { return drives_ && files_.readsAhead(); }

  // The value of the next comma-delimited item, or the next line. The view
  // stays valid until the next read or close of the same channel. Raise 62 at
  // the end of the data, 5 past 32,766 bytes, 52 for a free channel.
  // See InputChannel for the byte rules and the read failures (57, 70, 75).
  std::string_view readItem(std::int16_t channel);
  // See InputChannel::itemRanLinesTogether; raises 52 for a free channel.
  bool itemRanLinesTogether(std::int16_t channel) {
    return openChannel(channel).itemRanLinesTogether();
  }
  // Inline: the check's scan of the listings reads every line of them here.
  std::string_view readLine(std::int16_t channel) {
    if (channel >= kFirstChannel && channel <= kLastChannel && channels_[channel]) {
      return channels_[channel]->readLine();
    }
    return openChannel(channel).readLine();  // raises 52
  }
  // See InputChannel::forEachLineHolding; raises 52 for a free channel.
  template <class Visit>
  void forEachLineHolding(std::int16_t channel, const scan::ExtensionSet& keys, Visit&& visit) {
    openChannel(channel).forEachLineHolding(keys, visit);
  }

  // Whether `channel` holds an open file.
  bool isOpen(std::int16_t channel) const {
    return channel >= kFirstChannel && channel <= kLastChannel && channels_[channel] != nullptr;
  }

  // Frees the channel number; nothing happens if it is free.
  // When the host's close fails the number is freed all the same and 70 (a
  // lock) or 75 is raised.
  void close(std::int16_t channel);
  // Frees the channel number as close does, passing over a failure of the
  // host's close.
  void release(std::int16_t channel);
  // Frees every channel number, for the end of the run; raises nothing, as
  // nothing could take a failure then.
  void closeAll();

 private:
  InputChannel& openChannel(std::int16_t channel);

  platform::FileSystem& files_;
  // Made at the first open: the working directory and the drives are asked
  // once a run, which never changes them, and each folder listed once.
  std::unique_ptr<DriveMap> drives_;
  std::array<std::unique_ptr<InputChannel>, kLastChannel + 1> channels_;
  // A closed disk channel's, for the next one.
  std::unique_ptr<InputChannel::Buffers> spare_buffers_;
};

}  // namespace voltally
