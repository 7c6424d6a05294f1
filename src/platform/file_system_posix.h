// PosixFileSystem is the real FileSystem on a POSIX host; main constructs it
// and hands it to InputChannels. Terminals it puts into raw mode are taken
// through the terminal guard, which gives them back whatever ends the run.
#pragma once

#include <string>

#include "platform/file_system.h"
#include "platform/read_ahead_posix.h"

namespace voltally::platform {

class PosixFileSystem final : public FileSystem {
 public:
  PosixFileSystem() = default;
  ~PosixFileSystem() override;
  PosixFileSystem(const PosixFileSystem&) = delete;
  PosixFileSystem& operator=(const PosixFileSystem&) = delete;

  std::optional<std::string> workingDirectory() override;
  std::string hostDrives() override;
  // Nothing: this host has no drive letters.
  std::optional<std::string> driveDirectory(char letter) override;
  HostError listFolder(const std::string& path, std::vector<std::string>& names) override;
  OpenedFile openReadOnly(const std::string& path) override;
  OpenedFile openKeyboard() override;
  HostError enterRawMode(FileHandle handle) override;
  ReadResult read(FileHandle handle, char* buffer, std::size_t capacity) override;
  HostError close(FileHandle handle) override;
  EntryStatus inspect(const std::string& path) override;
  bool hasKeyboard() override;
  std::optional<std::string> linkTarget(const std::string& path) override;
  FileAtPath openIfFile(const std::string& path) override;
  void expectRead(const std::string& path) override;
  bool readsAhead() const override { return read_ahead_.running(); }

 private:
  // A path as a folder's handle and a name in it.
  struct Located {
    int folder;
    const char* name;
  };
  Located locate(const std::string& path) const;
  OpenedFile openPlaceForReading(int place, const std::string& path);
  OpenedFile finishReadingOpen(int handle, const std::string& path);

  // The working directory last reported, and a handle on it (or -1): a path
  // below it is opened relative to the handle, which spares the host the
  // walk from the root for every listing; it stays right if the working
  // directory changes.
  std::string working_directory_;
  int working_folder_ = -1;
  ReadAhead read_ahead_;
};

}  // namespace voltally::platform
