// WatchedFileSystem stands between the check's input channels and the host:
// it passes every request on, but opens only what the host, in the same step,
// sees to be a regular file, never the keyboard nor any other device, and it
// tells the check what became of the last open and what the reads of the
// open file delivered. The check reads a board through it; tests put it
// over MemoryFileSystem.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/file_system.h"

namespace voltally::check {

class WatchedFileSystem final : public platform::FileSystem {
 public:
  explicit WatchedFileSystem(platform::FileSystem& host) : host_(host) {}

  // What became of the last open asked for since forgetOpening().
  struct Opening {
    bool asked_host = false;  // a host path was asked for: the fields below mean something
    std::string host_path;
    platform::EntryStatus status;   // what lay there before the open
    bool refused = false;           // refused here: no regular file lay there
    bool opened = false;            // the host opened it
    bool keyboard = false;          // the keyboard was asked for, and refused
    bool keyboard_present = false;  // and the run here would have found one

    // Refused here, but opened by the report: the keyboard where there is
    // one, a device.
    bool refusedForTheReport() const {
      return (keyboard && keyboard_present) ||
             (refused && status.type == platform::EntryType::kDevice);
    }
  };
  const Opening& opening() const { return opening_; }
  void forgetOpening() { opening_ = Opening(); }

  // What the reads of the file opened last delivered, and the first Ctrl-Z
  // (1Ah) among them, counted from 0. The first bytes they delivered are
  // kept too, as many as keepBytes() last said (none at first).
  struct Reading {
    std::uint64_t delivered = 0;
    std::optional<std::uint64_t> ctrl_z_at;
    // The byte before the Ctrl-Z, if any, and whether anything but more
    // Ctrl-Z, NUL and line ends may follow it.
    int before_ctrl_z = -1;
    bool data_after_ctrl_z = false;
    std::string kept;
  };
  const Reading& reading() const { return reading_; }
  void keepBytes(std::size_t limit) { keep_limit_ = limit; }

  // Whether `at` lies in the buffer of the reads of the file opened last.
  bool inReadBuffer(const char* at) const {
    const auto address = reinterpret_cast<std::uintptr_t>(at);
    return address >= buffer_start_ && address < buffer_end_;
  }

  std::optional<std::string> workingDirectory() override { return host_.workingDirectory(); }
  std::string hostDrives() override { return host_.hostDrives(); }
  std::optional<std::string> driveDirectory(char letter) override {
    return host_.driveDirectory(letter);
  }
  platform::HostError listFolder(const std::string& path,
                                 std::vector<std::string>& names) override {
    return host_.listFolder(path, names);
  }
  platform::OpenedFile openReadOnly(const std::string& path) override;
  platform::OpenedFile openKeyboard() override;
  bool hasKeyboard() override { return host_.hasKeyboard(); }
  platform::HostError enterRawMode(platform::FileHandle handle) override;
  platform::ReadResult read(platform::FileHandle handle, char* buffer,
                            std::size_t capacity) override;
  platform::HostError close(platform::FileHandle handle) override { return host_.close(handle); }
  platform::EntryStatus inspect(const std::string& path) override { return host_.inspect(path); }
  std::optional<std::string> linkTarget(const std::string& path) override {
    return host_.linkTarget(path);
  }

  platform::FileAtPath openIfFile(const std::string& path) override;

 private:
  void noteCtrlZ(const char* buffer, std::size_t at, std::size_t count);
  void noteAfterCtrlZ(const char* bytes, std::size_t count);

  platform::FileSystem& host_;
  Opening opening_;
  Reading reading_;
  std::size_t keep_limit_ = 0;
  char last_byte_ = 0;  // of the reads before this one
  std::uintptr_t buffer_start_ = 0;
  std::uintptr_t buffer_end_ = 0;
};

}  // namespace voltally::check
