/*
 * Keeps a whole host file system in one sorted map from path to entry, so that opens, reads and
 * listings can be tested without a disk. A handle stores only a path, a read position and a raw
 * flag, and each read looks the entry up again, which is how changed bytes reach a handle already
 * open. Refusals and read limits live in the entry, so a test adds the entry first and sets them
 * afterwards. reach() decides for opening, inspecting and listing alike whether a path exists.
 */
#include "testing/memory_file_system.h"

#include <algorithm>
#include <cstring>

#include "platform/host_path.h"

namespace voltally::platform {
namespace {

bool isRoot(const std::string& path) { return path.size() == rootLength(path); }

std::string nameOf(const std::string& path) { return path.substr(path.rfind('/') + 1); }

}  // namespace

MemoryFileSystem::MemoryFileSystem() : working_directory_("/") { entries_["/"]; }

// Parents are made by recursion through addFolder(): adding "/a/b/c" to an empty tree first adds
// "/a/b", which first adds "/a". It stops at a root or at a parent already in the map.
MemoryFileSystem::Entry& MemoryFileSystem::add(const std::string& path, EntryType type) {
  if (!isRoot(path)) {
    const std::string parent = parentFolder(path);
    // Without this check an existing parent would be added again and lose its injected refusals
    // and its listing count.
    if (entries_.count(parent) == 0) addFolder(parent);
  }
  Entry& added = entries_[path];
  // Replacing an entry clears everything kept in it, so refusals and read limits must be set again
  // after a path is added a second time.
  added = Entry();
  added.type = type;
  return added;
}

void MemoryFileSystem::addFolder(const std::string& path) { add(path, EntryType::kFolder); }

void MemoryFileSystem::addFile(const std::string& path, std::string bytes) {
  add(path, EntryType::kFile).bytes = std::move(bytes);
}

void MemoryFileSystem::addDevice(const std::string& path, std::string bytes, bool terminal) {
  add(path, terminal ? EntryType::kTerminal : EntryType::kDevice).bytes = std::move(bytes);
}

void MemoryFileSystem::addFifo(const std::string& path) { add(path, EntryType::kFifo); }

void MemoryFileSystem::setWorkingDirectory(std::optional<std::string> path) {
  working_directory_ = std::move(path);
}

// at() throws std::out_of_range for a path that was not added, so a mistyped path in a test stops
// it instead of creating an empty entry.
MemoryFileSystem::Entry& MemoryFileSystem::entry(const std::string& path) {
  return entries_.at(path);
}

const MemoryFileSystem::Entry& MemoryFileSystem::entry(const std::string& path) const {
  return entries_.at(path);
}

void MemoryFileSystem::setHostDrives(std::string letters) {
  host_drives_ = std::move(letters);
  for (char letter : host_drives_) addFolder(std::string{letter, ':', '/'});
}

void MemoryFileSystem::setDriveDirectory(char letter, std::string path) {
  drive_directories_[letter] = std::move(path);
}

std::string& MemoryFileSystem::bytes(const std::string& path) { return entry(path).bytes; }

void MemoryFileSystem::failOpen(const std::string& path, HostError error) {
  entry(path).open_error = error;
}

void MemoryFileSystem::failListing(const std::string& path, HostError error) {
  entry(path).listing_error = error;
}

void MemoryFileSystem::failReads(const std::string& path, HostError error) {
  entry(path).read_error = error;
}

void MemoryFileSystem::failClose(const std::string& path, HostError error) {
  entry(path).close_error = error;
}

void MemoryFileSystem::failRawMode(const std::string& path, HostError error) {
  entry(path).raw_mode_error = error;
}

void MemoryFileSystem::limitReads(const std::string& path, std::size_t largest) {
  entry(path).largest_read = largest;
}

bool MemoryFileSystem::inRawMode(const std::string& path) const {
  return entry(path).raw_handles > 0;
}

const std::vector<std::size_t>& MemoryFileSystem::readRequests(const std::string& path) const {
  return entry(path).read_requests;
}

// Whether every folder on the way to `path` exists, and `path` itself.
HostError MemoryFileSystem::reach(const std::string& path) const {
  // The search starts past the root. For "/a/b/c" it checks "/a" and then "/a/b"; the last name
  // has no slash after it and is left to the final lookup. A file in the middle of a path is
  // reported as a missing folder.
  for (std::size_t slash = path.find('/', rootLength(path)); slash != std::string::npos;
       slash = path.find('/', slash + 1)) {
    const auto folder = entries_.find(path.substr(0, slash));
    if (folder == entries_.end() || folder->second.type != EntryType::kFolder) {
      return HostError::kFolderNotFound;
    }
  }
  return entries_.count(path) != 0 ? HostError::kNone : HostError::kFileNotFound;
}

std::optional<std::string> MemoryFileSystem::workingDirectory() {
  ++working_directory_queries_;
  return working_directory_;
}

std::string MemoryFileSystem::hostDrives() { return host_drives_; }

std::optional<std::string> MemoryFileSystem::driveDirectory(char letter) {
  if (host_drives_.find(letter) == std::string::npos) return std::nullopt;
  // Reads the member directly, so this does not add to the count of working directory queries.
  // With drives "CD" and working directory "C:/a", 'C' gives "C:/a" and 'D' gives "D:/" until a
  // folder is set for it.
  if (working_directory_ && working_directory_->starts_with(std::string{letter, ':'})) {
    return working_directory_;
  }
  const auto set = drive_directories_.find(letter);
  return set != drive_directories_.end() ? set->second : std::string{letter, ':', '/'};
}

HostError MemoryFileSystem::listFolder(const std::string& path, std::vector<std::string>& names) {
  if (reach(path) != HostError::kNone || entries_.at(path).type != EntryType::kFolder) {
    return HostError::kFolderNotFound;
  }
  // Counted before the injected refusal is looked at, so a refused listing of an existing folder
  // counts too. On any refusal the caller's names stay untouched.
  ++entries_.at(path).listings;
  if (entries_.at(path).listing_error != HostError::kNone) return entries_.at(path).listing_error;
  names.clear();
  // Scans the whole map and keeps direct children only. The map is sorted, so the names come out
  // in byte order, not in the order they were added.
  for (const auto& [entry_path, unused] : entries_) {
    if (!isRoot(entry_path) && parentFolder(entry_path) == path)
      names.push_back(nameOf(entry_path));
  }
  return HostError::kNone;
}

OpenedFile MemoryFileSystem::openReadOnly(const std::string& path) {
  OpenedFile opened;
  opened.error = reach(path);
  if (opened.error != HostError::kNone) return opened;
  const Entry& found = entries_.at(path);
  // The injected refusal comes before the check of the type, so a folder given one reports it
  // instead of kNotAFile.
  opened.error = found.open_error;
  if (opened.error != HostError::kNone) return opened;
  switch (found.type) {
    case EntryType::kFile:
      opened.kind = FileKind::kRegularFile;
      break;
    case EntryType::kDevice:
      opened.kind = FileKind::kCharacterDevice;
      break;
    case EntryType::kTerminal:
      opened.kind = FileKind::kTerminal;
      break;
    case EntryType::kFolder:
    case EntryType::kFifo:
      opened.error = HostError::kNotAFile;
      return opened;
  }
  // Numbers only go up and are not reused, so a second close of an old handle cannot hit a newer
  // one and is counted as stray.
  opened.handle = next_handle_++;
  handles_[opened.handle].path = path;
  return opened;
}

OpenedFile MemoryFileSystem::openKeyboard() {
  const auto found = entries_.find(kKeyboardPath);
  // A plain device at the keyboard's path is not enough; it must have been added as a terminal.
  if (found == entries_.end() || found->second.type != EntryType::kTerminal) {
    OpenedFile refused;
    refused.error = HostError::kNoDevice;
    return refused;
  }
  return openReadOnly(kKeyboardPath);
}

HostError MemoryFileSystem::enterRawMode(FileHandle handle) {
  Handle& open = handles_.at(handle);
  Entry& device = entry(open.path);
  if (device.type != EntryType::kTerminal) return HostError::kFailure;
  if (device.raw_mode_error != HostError::kNone) return device.raw_mode_error;
  // Each handle counts once however often it asks, because close() takes off only one.
  if (!open.raw) ++device.raw_handles;
  open.raw = true;
  return HostError::kNone;
}

ReadResult MemoryFileSystem::read(FileHandle handle, char* buffer, std::size_t capacity) {
  Handle& open = handles_.at(handle);
  Entry& file = entry(open.path);
  // Recorded even if the read is then refused. A refused read leaves the position alone, so
  // reading resumes there once the refusal is taken back.
  file.read_requests.push_back(capacity);
  ReadResult result;
  result.error = file.read_error;
  if (result.error != HostError::kNone) return result;
  // A file that shrank below the position reads as ended.
  const std::size_t position = std::min(open.position, file.bytes.size());
  // The smallest of the three wins: 10 bytes with a limit of 4 and a capacity of 8 arrive as 4, 4,
  // 2 and then 0, which means the end.
  result.count = std::min({capacity, file.largest_read, file.bytes.size() - position});
  std::memcpy(buffer, file.bytes.data() + position, result.count);
  open.position = position + result.count;
  return result;
}

HostError MemoryFileSystem::close(FileHandle handle) {
  const auto open = handles_.find(handle);
  if (open == handles_.end()) {
    ++stray_closes_;
    return HostError::kFailure;
  }
  Entry& file = entry(open->second.path);
  if (open->second.raw) --file.raw_handles;
  handles_.erase(open);
  // The handle is already gone when an injected error is returned, so closing it again would be a
  // stray close.
  return file.close_error;
}

// Inside the class, EntryType means its private enum; the platform:: prefix picks the public one,
// where terminals and other devices are the same type. An injected open refusal does not show
// here.
platform::EntryStatus MemoryFileSystem::inspect(const std::string& path) {
  platform::EntryStatus status;
  status.error = reach(path);
  if (status.error != HostError::kNone) return status;
  const Entry& found = entries_.at(path);
  switch (found.type) {
    case EntryType::kFile:
      status.type = platform::EntryType::kFile;
      status.size = found.bytes.size();
      break;
    case EntryType::kFolder:
      status.type = platform::EntryType::kFolder;
      break;
    case EntryType::kDevice:
    case EntryType::kTerminal:
      status.type = platform::EntryType::kDevice;
      break;
    case EntryType::kFifo:
      status.type = platform::EntryType::kOther;
      break;
  }
  return status;
}

// In memory nothing changes between the look and the open.
FileAtPath MemoryFileSystem::openIfFile(const std::string& path) {
  FileAtPath found;
  found.status = inspect(path);
  // Only a regular file is opened, so devices and folders get no handle. An injected open refusal
  // leaves the status as a file and appears in opened.error alone.
  if (found.status.type == platform::EntryType::kFile) {
    found.opened = openReadOnly(path);
  } else {
    found.opened.error = found.status.type == platform::EntryType::kMissing ? found.status.error
                                                                            : HostError::kNotAFile;
  }
  return found;
}

}  // namespace voltally::platform
