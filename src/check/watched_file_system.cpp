#include "check/watched_file_system.h"

#include <algorithm>
#include <cstring>

namespace voltally::check {

using platform::HostError;
using platform::OpenedFile;

// What lies there is looked at and opened in one step: a listing replaced
// by a link to a device between a look and an open would have the device
// opened.
platform::FileAtPath WatchedFileSystem::openIfFile(const std::string& path) {
  opening_ = Opening();
  opening_.asked_host = true;
  opening_.host_path = path;
  const platform::FileAtPath found = host_.openIfFile(path);
  opening_.status = found.status;
  opening_.refused = found.opened.error == HostError::kNotAFile;
  opening_.opened = found.opened.error == HostError::kNone;
  reading_ = Reading();
  buffer_start_ = buffer_end_ = 0;
  return found;
}

OpenedFile WatchedFileSystem::openReadOnly(const std::string& path) {
  return openIfFile(path).opened;
}

OpenedFile WatchedFileSystem::openKeyboard() {
  opening_ = Opening();
  opening_.keyboard = true;
  opening_.keyboard_present = host_.hasKeyboard();
  OpenedFile refused;
  refused.error = HostError::kNoDevice;
  return refused;
}

// Only regular files are opened, and they have no raw mode.
HostError WatchedFileSystem::enterRawMode(platform::FileHandle) { return HostError::kFailure; }

platform::ReadResult WatchedFileSystem::read(platform::FileHandle handle, char* buffer,
                                             std::size_t capacity) {
  const platform::ReadResult result = host_.read(handle, buffer, capacity);
  // Noted even when the read fails or delivers nothing, and covers the full capacity, not just the
  // bytes filled.
  buffer_start_ = reinterpret_cast<std::uintptr_t>(buffer);
  buffer_end_ = buffer_start_ + capacity;
  if (result.error != HostError::kNone || result.count == 0) return result;
  if (!reading_.ctrl_z_at) {
    if (const void* found = std::memchr(buffer, 0x1A, result.count)) {
      noteCtrlZ(buffer, static_cast<std::size_t>(static_cast<const char*>(found) - buffer),
                result.count);
    }
  } else {
    // What the channel reads past a Ctrl-Z is never delivered; it shows
    // only whether the Ctrl-Z ends the data or cuts it short.
    noteAfterCtrlZ(buffer, result.count);
  }
  // Keeps at most keep_limit_ bytes in all; the block that reaches the limit is taken in part.
  if (reading_.kept.size() < keep_limit_) {
    reading_.kept.append(buffer, std::min(result.count, keep_limit_ - reading_.kept.size()));
  }
  // Updated last, because noteCtrlZ() needs the values from before this block. With 512 bytes
  // delivered and a Ctrl-Z first in the next block, it lies at offset 512 and the byte before it
  // is last_byte_.
  reading_.delivered += result.count;
  last_byte_ = buffer[result.count - 1];
  return result;
}

void WatchedFileSystem::noteCtrlZ(const char* buffer, std::size_t at, std::size_t count) {
  reading_.ctrl_z_at = reading_.delivered + at;
  if (at > 0) {
    reading_.before_ctrl_z = static_cast<unsigned char>(buffer[at - 1]);
  } else if (reading_.delivered > 0) {
    reading_.before_ctrl_z = static_cast<unsigned char>(last_byte_);
  }
  noteAfterCtrlZ(buffer + at + 1, count - at - 1);
}

void WatchedFileSystem::noteAfterCtrlZ(const char* bytes, std::size_t count) {
  for (std::size_t i = 0; i < count && !reading_.data_after_ctrl_z; ++i) {
    const char byte = bytes[i];
    // Further Ctrl-Zs, 00h, CR and LF count as padding. The first other byte sets the flag, and
    // the loop condition keeps it set through later reads.
    reading_.data_after_ctrl_z = byte != 0x1A && byte != '\0' && byte != '\r' && byte != '\n';
  }
}

}  // namespace voltally::check
