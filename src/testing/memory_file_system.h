// MemoryFileSystem is the FileSystem that tests share: a tree of folders,
// files and character devices held in memory, with refusals a test can
// inject and a record of what was asked of it. Paths are absolute and
// normalised ("/", "/a/b"); once the host is given drive letters, each
// drive's root "X:/" holds a tree too ("C:/a/b"). The keyboard is the device
// at "/dev/tty".
#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/file_system.h"

namespace voltally::platform {

class MemoryFileSystem final : public FileSystem {
 public:
  static constexpr const char* kKeyboardPath = "/dev/tty";

  // Holds the root folder, which is also the working directory.
  MemoryFileSystem();

  // Each adds its missing parent folders and replaces an entry of the same
  // path.
  void addFolder(const std::string& path);
  void addFile(const std::string& path, std::string bytes);
  // A device delivers its bytes in order, then reads return no bytes.
  void addDevice(const std::string& path, std::string bytes, bool terminal);
  // An entry that is neither a file nor a device (a FIFO, a socket).
  void addFifo(const std::string& path);

  // Nothing: the host cannot report it.
  void setWorkingDirectory(std::optional<std::string> path);
  // The host's drive letters ("CD"), with a root folder for each; "" (the
  // default) for a host without them.
  void setHostDrives(std::string letters);
  // The current folder of a drive other than the working directory's; each
  // is at its root until given one.
  void setDriveDirectory(char letter, std::string path);

  // The bytes of a file or device; changing them while the entry is open
  // shows in the reads that follow.
  std::string& bytes(const std::string& path);

  // Injected refusals; kNone takes one back.
  void failOpen(const std::string& path, HostError error);
  void failListing(const std::string& path, HostError error);
  void failReads(const std::string& path, HostError error);
  void failClose(const std::string& path, HostError error);
  void failRawMode(const std::string& path, HostError error);
  // Every read of the entry returns at most `largest` bytes.
  void limitReads(const std::string& path, std::size_t largest);

  std::size_t openHandles() const { return handles_.size(); }
  // Closes of handles that were not open: always the caller's fault.
  std::size_t strayCloses() const { return stray_closes_; }
  bool inRawMode(const std::string& path) const;
  // The capacity of every read asked of the entry, in order.
  const std::vector<std::size_t>& readRequests(const std::string& path) const;
  // How often the folder was asked for its listing, and the working
  // directory asked for.
  std::size_t listings(const std::string& path) const { return entry(path).listings; }
  std::size_t workingDirectoryQueries() const { return working_directory_queries_; }
  // The paths given to expectRead, in order.
  const std::vector<std::string>& expectedReads() const { return expected_reads_; }

  std::optional<std::string> workingDirectory() override;
  std::string hostDrives() override;
  // The working directory for its own drive.
  std::optional<std::string> driveDirectory(char letter) override;
  HostError listFolder(const std::string& path, std::vector<std::string>& names) override;
  OpenedFile openReadOnly(const std::string& path) override;
  OpenedFile openKeyboard() override;
  HostError enterRawMode(FileHandle handle) override;
  ReadResult read(FileHandle handle, char* buffer, std::size_t capacity) override;
  HostError close(FileHandle handle) override;
  platform::EntryStatus inspect(const std::string& path) override;
  bool hasKeyboard() override { return entries_.count(kKeyboardPath) != 0; }

  FileAtPath openIfFile(const std::string& path) override;
  void expectRead(const std::string& path) override { expected_reads_.push_back(path); }
  bool readsAhead() const override { return true; }

 private:
  enum class EntryType { kFolder, kFile, kDevice, kTerminal, kFifo };
  struct Entry {
    EntryType type = EntryType::kFolder;
    std::string bytes;
    HostError open_error = HostError::kNone;
    HostError listing_error = HostError::kNone;
    HostError read_error = HostError::kNone;
    HostError close_error = HostError::kNone;
    HostError raw_mode_error = HostError::kNone;
    std::size_t largest_read = static_cast<std::size_t>(-1);
    int raw_handles = 0;
    std::vector<std::size_t> read_requests;
    std::size_t listings = 0;
  };
  struct Handle {
    std::string path;
    std::size_t position = 0;
    bool raw = false;
  };

  Entry& add(const std::string& path, EntryType type);
  Entry& entry(const std::string& path);
  const Entry& entry(const std::string& path) const;
  HostError reach(const std::string& path) const;

  std::map<std::string, Entry> entries_;
  std::map<FileHandle, Handle> handles_;
  std::optional<std::string> working_directory_;
  std::string host_drives_;
  std::map<char, std::string> drive_directories_;
  FileHandle next_handle_ = 3;
  std::size_t stray_closes_ = 0;
  std::size_t working_directory_queries_ = 0;
  std::vector<std::string> expected_reads_;
};

}  // namespace voltally::platform
