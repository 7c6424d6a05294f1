// Win32FileSystem is the real FileSystem on Windows; hostFileSystem() makes it
// for InputChannels. Host paths are code page 437 names on the host's own
// drives ("C:/PCB/DIR1"), opened by their literal names; the keyboard is the
// process's console, whose raw mode is taken through the terminal guard.
#pragma once

#include "platform/file_system.h"

namespace voltally::platform {

class Win32FileSystem final : public FileSystem {
 public:
  Win32FileSystem() = default;
  Win32FileSystem(const Win32FileSystem&) = delete;
  Win32FileSystem& operator=(const Win32FileSystem&) = delete;

  // Nothing also for a folder that is no drive path (a network share's
  // \\server\share) or that code page 437 cannot name.
  std::optional<std::string> workingDirectory() override;
  std::string hostDrives() override;
  // As the system resolves "X:": the working directory for its own drive,
  // for another the folder that the command prompt last left there (its
  // variable "=X:"), else the drive's root.
  std::optional<std::string> driveDirectory(char letter) override;
  // Names that code page 437 cannot spell are left out: no MS-DOS name
  // reaches them.
  HostError listFolder(const std::string& path, std::vector<std::string>& names) override;
  // Shared for reading, writing and deleting, as the host may rewrite a
  // listing while it is read. A file reached only by another spelling of its
  // last name (its generated 8.3 alias) is refused with kFileNotFound, as a
  // name the listing does not hold is on other hosts.
  OpenedFile openReadOnly(const std::string& path) override;
  OpenedFile openKeyboard() override;
  HostError enterRawMode(FileHandle handle) override;
  // From a console, one typed character at a time, as its code page 437 byte.
  ReadResult read(FileHandle handle, char* buffer, std::size_t capacity) override;
  HostError close(FileHandle handle) override;
  EntryStatus inspect(const std::string& path) override;
  bool hasKeyboard() override;
  FileAtPath openIfFile(const std::string& path) override;
};

}  // namespace voltally::platform
