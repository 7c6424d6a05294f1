// PosixFileSystem is the real FileSystem on a POSIX host; main constructs it
// and hands it to InputChannels. Terminals it puts into raw mode are recorded
// where restoreTerminalModes, safe in a signal handler, can reach them.
#pragma once

#include "platform/file_system.h"

namespace voltally::platform {

class PosixFileSystem final : public FileSystem {
 public:
  PosixFileSystem() = default;
  PosixFileSystem(const PosixFileSystem&) = delete;
  PosixFileSystem& operator=(const PosixFileSystem&) = delete;

  std::optional<std::string> workingDirectory() override;
  std::string hostDrives() override;
  HostError listFolder(const std::string& path, std::vector<std::string>& names) override;
  bool hasEntry(const std::string& path) override;
  OpenedFile openReadOnly(const std::string& path) override;
  OpenedFile openKeyboard() override;
  HostError enterRawMode(FileHandle handle) override;
  ReadResult read(FileHandle handle, char* buffer, std::size_t capacity) override;
  HostError close(FileHandle handle) override;
  EntryStatus inspect(const std::string& path) override;

  // Gives every terminal still in raw mode the mode it had before. It only
  // calls async-signal-safe functions, so an interrupt handler may call it
  // before the process ends; close() still restores each terminal again.
  static void restoreTerminalModes() noexcept;
};

}  // namespace voltally::platform
