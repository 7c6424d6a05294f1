// Files past 2 GiB must open and read to their end on 32-bit hosts as well.
#define _FILE_OFFSET_BITS 64  // NOLINT(bugprone-reserved-identifier)

#include "platform/file_system_posix.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "platform/host_path.h"
#include "platform/terminal_guard.h"
#include "platform/terminal_guard_posix.h"

namespace voltally::platform {
namespace {

bool isLockRefusal(int error) { return error == EAGAIN || error == EWOULDBLOCK; }

// Handles here are file descriptors.
int descriptorOf(FileHandle handle) { return static_cast<int>(handle); }

bool isFolder(const std::string& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

HostError openRefusal(int error, const std::string& path) {
  switch (error) {
    case ENOENT:
      return isFolder(parentFolder(path)) ? HostError::kFileNotFound : HostError::kFolderNotFound;
    case ENOTDIR:
      return HostError::kFolderNotFound;
    case EACCES:
    case EPERM:
      return HostError::kAccessDenied;
    case EMFILE:
    case ENFILE:
      return HostError::kNoHandle;
    case ENAMETOOLONG:
    case ELOOP:
      return HostError::kBadName;
    case ENXIO:  // a socket, or a device file without its driver
    case EISDIR:
      return HostError::kNotAFile;
    default:
      return isLockRefusal(error) ? HostError::kLocked : HostError::kFailure;
  }
}

int openNonBlocking(int folder, const char* name) {
  int handle;
  do {
    handle = ::openat(folder, name, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  } while (handle < 0 && errno == EINTR);
  return handle;
}

// Takes the kind of a freshly opened handle. Only files and character
// devices stay open. A device goes back to blocking reads, which wait for
// what is typed. A regular file keeps O_NONBLOCK, saving the two fcntl calls
// per listing: POSIX gives the flag no effect on a regular file's reads but
// where a mandatory lock refuses one, which then fails with EAGAIN (taken as
// the lock's refusal) instead of waiting for the lock; Linux has had no
// mandatory locks since 5.15.
OpenedFile finishOpen(int handle, struct stat& status) {
  OpenedFile opened;
  if (::fstat(handle, &status) != 0) {
    opened.error = HostError::kFailure;
  } else if (S_ISREG(status.st_mode)) {
    opened.kind = FileKind::kRegularFile;
  } else if (S_ISCHR(status.st_mode)) {
    opened.kind = ::isatty(handle) ? FileKind::kTerminal : FileKind::kCharacterDevice;
  } else {
    opened.error = HostError::kNotAFile;
  }
  if (opened.error == HostError::kNone && opened.kind != FileKind::kRegularFile) {
    const int flags = ::fcntl(handle, F_GETFL);
    if (flags < 0 || ::fcntl(handle, F_SETFL, flags & ~O_NONBLOCK) != 0) {
      opened.error = HostError::kFailure;
    }
  }
  if (opened.error != HostError::kNone) {
    ::close(handle);
    return opened;
  }
  opened.handle = handle;
  return opened;
}

// The working directory as the shell names it, $PWD, where that names the
// very folder: a link on the way, such as a drive_c that leads into a DOS
// emulator's folder, then counts by the name it was entered by. A $PWD that
// names another folder, or holds "." or ".." parts as no shell keeps it, is
// passed over.
std::optional<std::string> shellsNameOfTheWorkingDirectory() {
  const char* const named = std::getenv("PWD");
  if (named == nullptr || named[0] != '/') return std::nullopt;
  std::string path = "/";
  for (std::string_view rest(named + 1); !rest.empty();) {
    const std::size_t slash = rest.find('/');
    const std::string_view part = rest.substr(0, slash);
    rest.remove_prefix(slash == std::string_view::npos ? rest.size() : slash + 1);
    if (part.empty()) continue;
    if (part == "." || part == "..") return std::nullopt;
    if (path.size() > 1) path += '/';
    path += part;
  }
  struct stat by_name {};
  struct stat current {};
  if (::stat(path.c_str(), &by_name) != 0 || ::stat(".", &current) != 0 ||
      by_name.st_dev != current.st_dev || by_name.st_ino != current.st_ino) {
    return std::nullopt;
  }
  return path;
}

EntryStatus entryStatusOf(const struct stat& found) {
  EntryStatus status;
  if (S_ISREG(found.st_mode)) {
    status.type = EntryType::kFile;
    status.size = static_cast<std::uint64_t>(found.st_size);
  } else if (S_ISDIR(found.st_mode)) {
    status.type = EntryType::kFolder;
  } else if (S_ISCHR(found.st_mode)) {
    status.type = EntryType::kDevice;
  } else {
    status.type = EntryType::kOther;
  }
  return status;
}

OpenedFile refusedAsNoFile() {
  OpenedFile refused;
  refused.error = HostError::kNotAFile;
  return refused;
}

}  // namespace

PosixFileSystem::~PosixFileSystem() {
  if (working_folder_ >= 0) ::close(working_folder_);
}

std::optional<std::string> PosixFileSystem::workingDirectory() {
  std::string path(256, '\0');
  for (;;) {
    if (::getcwd(path.data(), path.size()) != nullptr) {
      path.resize(path.find('\0'));
      break;
    }
    if (errno != ERANGE) return std::nullopt;
    path.resize(path.size() * 2);
  }
  if (std::optional<std::string> named = shellsNameOfTheWorkingDirectory()) path = *named;
  if (working_folder_ >= 0) ::close(working_folder_);
  working_folder_ = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  working_directory_ = working_folder_ >= 0 ? path : std::string();
  return path;
}

PosixFileSystem::Located PosixFileSystem::locate(const std::string& path) const {
  const std::size_t length = working_directory_.size();
  if (length > 1 && path.size() > length + 1 && path[length] == '/' &&
      path.compare(0, length, working_directory_) == 0) {
    return {working_folder_, path.c_str() + length + 1};
  }
  return {AT_FDCWD, path.c_str()};
}

std::string PosixFileSystem::hostDrives() { return {}; }

std::optional<std::string> PosixFileSystem::driveDirectory(char letter) {
  static_cast<void>(letter);
  return std::nullopt;
}

HostError PosixFileSystem::listFolder(const std::string& path, std::vector<std::string>& names) {
  DIR* folder = ::opendir(path.c_str());
  if (folder == nullptr) {
    const int error = errno;
    if (error == ENOENT || error == ENOTDIR) return HostError::kFolderNotFound;
    return openRefusal(error, path);
  }
  names.clear();
  HostError result = HostError::kNone;
  for (;;) {
    errno = 0;
    const struct dirent* entry = ::readdir(folder);
    if (entry == nullptr) {
      if (errno != 0) result = HostError::kFailure;
      break;
    }
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  ::closedir(folder);
  return result;
}

// A file opened for reading, looked at; a regular file is offered to the
// read-ahead.
OpenedFile PosixFileSystem::finishReadingOpen(int handle, const std::string& path) {
  struct stat status {};
  const OpenedFile opened = finishOpen(handle, status);
  if (opened.error == HostError::kNone && opened.kind == FileKind::kRegularFile) {
    read_ahead_.opened(handle, path, static_cast<std::uint64_t>(status.st_dev),
                       static_cast<std::uint64_t>(status.st_ino),
                       static_cast<std::uint64_t>(status.st_size));
  }
  return opened;
}

// Reading ahead is left to ReadAhead's thread, through descriptors of its
// own. Advice given here, on the scan's thread, measured slower on listings
// dropped from the page cache: posix_fadvise SEQUENTIAL by a tenth to a
// fifth, WILLNEED over the whole file or a window kept ahead of the reads by
// half (the call alone took 1.5 ms for a listing of 3.8 MB).
OpenedFile PosixFileSystem::openReadOnly(const std::string& path) {
  const Located located = locate(path);
  const int handle = openNonBlocking(located.folder, located.name);
  if (handle < 0) {
    OpenedFile refused;
    refused.error = openRefusal(errno, path);
    return refused;
  }
  return finishReadingOpen(handle, path);
}

void PosixFileSystem::expectRead(const std::string& path) { read_ahead_.expect(path); }

OpenedFile PosixFileSystem::openKeyboard() {
  const int handle = openNonBlocking(AT_FDCWD, "/dev/tty");
  if (handle < 0) {
    const int error = errno;
    OpenedFile refused;
    refused.error = (error == ENXIO || error == ENOENT || error == ENODEV)
                        ? HostError::kNoDevice
                        : openRefusal(error, "/dev/tty");
    return refused;
  }
  struct stat status {};
  return finishOpen(handle, status);
}

HostError PosixFileSystem::enterRawMode(FileHandle file) {
  return terminal_guard::takeRawChannel(file) ? HostError::kNone : HostError::kFailure;
}

ReadResult PosixFileSystem::read(FileHandle file, char* buffer, std::size_t capacity) {
  const int handle = descriptorOf(file);
  ssize_t count;
  for (;;) {
    count = ::read(handle, buffer, capacity);
    if (count >= 0 || errno != EINTR) break;
    // A keyboard read waits longest: the display is repainted here when a
    // continue or a resize broke into it.
    terminal_guard::repaintIfRequested();
  }
  ReadResult result;
  if (count < 0) {
    result.error = isLockRefusal(errno) ? HostError::kLocked : HostError::kFailure;
  } else {
    result.count = static_cast<std::size_t>(count);
    read_ahead_.advanced(handle, result.count);
  }
  return result;
}

HostError PosixFileSystem::close(FileHandle file) {
  const int handle = descriptorOf(file);
  read_ahead_.closed(handle);
  terminal_guard::giveBackRawChannel(file);
  // After EINTR the host has released the handle all the same; a retry
  // could close a handle opened since.
  if (::close(handle) == 0 || errno == EINTR) return HostError::kNone;
  return isLockRefusal(errno) ? HostError::kLocked : HostError::kFailure;
}

// Opened for no read, as no terminal and no mode changes with that.
bool PosixFileSystem::hasKeyboard() {
  const int handle = ::open("/dev/tty", O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (handle < 0) return false;
  ::close(handle);
  return true;
}

std::optional<std::string> PosixFileSystem::linkTarget(const std::string& path) {
  std::string target(256, '\0');
  for (;;) {
    const ssize_t length = ::readlink(path.c_str(), target.data(), target.size());
    if (length < 0) return std::nullopt;
    if (static_cast<std::size_t>(length) < target.size()) {
      target.resize(static_cast<std::size_t>(length));
      return target;
    }
    target.resize(target.size() * 2);
  }
}

EntryStatus PosixFileSystem::inspect(const std::string& path) {
  struct stat found {};
  const Located located = locate(path);
  int result;
  do {
    result = ::fstatat(located.folder, located.name, &found, 0);
  } while (result != 0 && errno == EINTR);
  if (result != 0) {
    EntryStatus status;
    status.error = openRefusal(errno, path);
    return status;
  }
  return entryStatusOf(found);
}

// The path is opened as a place only (O_PATH), which opens no FIFO and asks
// no device anything; what that place holds is looked at, and only a regular
// file is opened for reading, through that same place, so that nothing put
// at the path meanwhile takes its place.
FileAtPath PosixFileSystem::openIfFile(const std::string& path) {
  FileAtPath found;
  const Located located = locate(path);
  int place;
  do {
    place = ::openat(located.folder, located.name, O_PATH | O_CLOEXEC);
  } while (place < 0 && errno == EINTR);
  if (place < 0) {
    found.status.error = openRefusal(errno, path);
    found.opened.error = found.status.error;
    return found;
  }
  struct stat status {};
  if (::fstat(place, &status) != 0) {
    found.status.error = HostError::kFailure;
    found.opened.error = HostError::kFailure;
  } else {
    found.status = entryStatusOf(status);
    found.opened = found.status.type == EntryType::kFile ? openPlaceForReading(place, path)
                                                         : refusedAsNoFile();
  }
  ::close(place);
  return found;
}

OpenedFile PosixFileSystem::openPlaceForReading(int place, const std::string& path) {
  char through[32];
  std::snprintf(through, sizeof through, "/proc/self/fd/%d", place);
  int handle;
  do {
    handle = ::open(through, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  } while (handle < 0 && errno == EINTR);
  if (handle < 0) {
    OpenedFile refused;
    // The place is there: a missing link to it means the host has no /proc.
    refused.error = errno == ENOENT ? HostError::kFailure : openRefusal(errno, path);
    return refused;
  }
  return finishReadingOpen(handle, path);
}

}  // namespace voltally::platform
