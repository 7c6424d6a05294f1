// InputChannels is the table of channel numbers 1 to 255, each free or
// holding one open InputChannel that reads a text file from start to end.
// The configuration, directory list and directory stages use it; tests give
// it an in-memory file system instead of the real one.
#pragma once

#include <cstdint>
#include <string_view>

#include "text/text.h"

namespace voltally {

namespace platform {
class FileSystem;
}

class InputChannels {
 public:
  explicit InputChannels(platform::FileSystem& files);
  ~InputChannels();

  // Opens the existing file `name` (an MS-DOS name) under `channel`.
  // Raises RunError 52, 53, 55, 64, 68, 70, 73, 75 or 76; the channel number
  // then stays as it was.
  void openForReading(std::string_view name, std::int16_t channel);

  // The value of the next comma-delimited item, or the next line. The view
  // stays valid until the next read or close of the same channel. Raise 62 at
  // the end of the data, 5 past 32,766 bytes, 52 for a free channel.
  std::string_view readItem(std::int16_t channel);
  std::string_view readLine(std::int16_t channel);

  // Frees the channel number; nothing happens if it is free.
  void close(std::int16_t channel);
  void closeAll();
};

}  // namespace voltally
