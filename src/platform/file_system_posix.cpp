// Files past 2 GiB must open and read to their end on 32-bit hosts as well.
#define _FILE_OFFSET_BITS 64  // NOLINT(bugprone-reserved-identifier)

#include "platform/file_system_posix.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>

namespace voltally::platform {
namespace {

// One slot per terminal in raw mode. The handle is written last and cleared
// first, so a signal handler never restores from a half-written mode.
struct SavedTerminal {
  volatile std::sig_atomic_t handle = -1;
  struct termios mode {};
};

// A channel table holds at most 255 open channels.
constexpr int kMaxSavedTerminals = 256;
SavedTerminal g_saved_terminals[kMaxSavedTerminals];

bool isLockRefusal(int error) { return error == EAGAIN || error == EWOULDBLOCK; }

// Handles here are file descriptors.
int descriptorOf(FileHandle handle) { return static_cast<int>(handle); }

int setTerminalMode(int handle, const struct termios& mode) {
  int result;
  do {
    result = ::tcsetattr(handle, TCSANOW, &mode);
  } while (result != 0 && errno == EINTR);
  return result;
}

bool isFolder(const std::string& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

std::string parentOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

HostError openRefusal(int error, const std::string& path) {
  switch (error) {
    case ENOENT:
      return isFolder(parentOf(path)) ? HostError::kFileNotFound : HostError::kFolderNotFound;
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

int openNonBlocking(const char* path) {
  int handle;
  do {
    handle = ::open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  } while (handle < 0 && errno == EINTR);
  return handle;
}

// Takes the kind of a freshly opened handle. Only files and character
// devices stay open, and they go back to blocking reads.
OpenedFile finishOpen(int handle) {
  OpenedFile opened;
  struct stat status {};
  if (::fstat(handle, &status) != 0) {
    opened.error = HostError::kFailure;
  } else if (S_ISREG(status.st_mode)) {
    opened.kind = FileKind::kRegularFile;
  } else if (S_ISCHR(status.st_mode)) {
    opened.kind = ::isatty(handle) ? FileKind::kTerminal : FileKind::kCharacterDevice;
  } else {
    opened.error = HostError::kNotAFile;
  }
  if (opened.error == HostError::kNone) {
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

}  // namespace

std::optional<std::string> PosixFileSystem::workingDirectory() {
  std::string path(256, '\0');
  for (;;) {
    if (::getcwd(path.data(), path.size()) != nullptr) {
      path.resize(path.find('\0'));
      return path;
    }
    if (errno != ERANGE) return std::nullopt;
    path.resize(path.size() * 2);
  }
}

std::string PosixFileSystem::hostDrives() { return {}; }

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

bool PosixFileSystem::hasEntry(const std::string& path) {
  struct stat status {};
  return ::lstat(path.c_str(), &status) == 0;
}

OpenedFile PosixFileSystem::openReadOnly(const std::string& path) {
  const int handle = openNonBlocking(path.c_str());
  if (handle < 0) {
    OpenedFile refused;
    refused.error = openRefusal(errno, path);
    return refused;
  }
  return finishOpen(handle);
}

OpenedFile PosixFileSystem::openKeyboard() {
  const int handle = openNonBlocking("/dev/tty");
  if (handle < 0) {
    const int error = errno;
    OpenedFile refused;
    refused.error = (error == ENXIO || error == ENOENT || error == ENODEV)
                        ? HostError::kNoDevice
                        : openRefusal(error, "/dev/tty");
    return refused;
  }
  return finishOpen(handle);
}

HostError PosixFileSystem::enterRawMode(FileHandle file) {
  const int handle = descriptorOf(file);
  struct termios mode {};
  if (::tcgetattr(handle, &mode) != 0) return HostError::kFailure;
  SavedTerminal* slot = nullptr;
  bool saved_before = false;
  for (SavedTerminal& saved : g_saved_terminals) {
    if (saved.handle == handle) {
      // Already raw, or restored by restoreTerminalModes: the mode to give
      // back at close is the one saved first.
      slot = &saved;
      saved_before = true;
      break;
    }
    if (slot == nullptr && saved.handle < 0) slot = &saved;
  }
  if (slot == nullptr) return HostError::kFailure;
  if (!saved_before) {
    slot->mode = mode;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    slot->handle = handle;
  }

  struct termios raw = slot->mode;
  raw.c_iflag &=
      ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  raw.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
  raw.c_cflag |= CS8;
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  if (setTerminalMode(handle, raw) != 0) {
    setTerminalMode(handle, slot->mode);  // a partial change must not stay
    if (!saved_before) slot->handle = -1;
    return HostError::kFailure;
  }
  return HostError::kNone;
}

ReadResult PosixFileSystem::read(FileHandle file, char* buffer, std::size_t capacity) {
  const int handle = descriptorOf(file);
  ssize_t count;
  do {
    count = ::read(handle, buffer, capacity);
  } while (count < 0 && errno == EINTR);
  ReadResult result;
  if (count < 0) {
    result.error = isLockRefusal(errno) ? HostError::kLocked : HostError::kFailure;
  } else {
    result.count = static_cast<std::size_t>(count);
  }
  return result;
}

HostError PosixFileSystem::close(FileHandle file) {
  const int handle = descriptorOf(file);
  for (SavedTerminal& saved : g_saved_terminals) {
    if (saved.handle == handle) {
      setTerminalMode(handle, saved.mode);
      saved.handle = -1;
      std::atomic_signal_fence(std::memory_order_seq_cst);
    }
  }
  // After EINTR the host has released the handle all the same; a retry
  // could close a handle opened since.
  if (::close(handle) == 0 || errno == EINTR) return HostError::kNone;
  return isLockRefusal(errno) ? HostError::kLocked : HostError::kFailure;
}

void PosixFileSystem::restoreTerminalModes() noexcept {
  const int saved_errno = errno;
  for (const SavedTerminal& saved : g_saved_terminals) {
    const int handle = saved.handle;
    if (handle >= 0) ::tcsetattr(handle, TCSANOW, &saved.mode);
  }
  errno = saved_errno;
}

EntryStatus PosixFileSystem::inspect(const std::string& path) {
  EntryStatus status;
  struct stat found {};
  int result;
  do {
    result = ::stat(path.c_str(), &found);
  } while (result != 0 && errno == EINTR);
  if (result != 0) {
    status.error = openRefusal(errno, path);
    return status;
  }
  if (S_ISREG(found.st_mode)) {
    status.type = EntryType::kFile;
    status.size = static_cast<std::uint64_t>(found.st_size);
  } else if (S_ISDIR(found.st_mode)) {
    status.type = EntryType::kFolder;
  } else if (S_ISCHR(found.st_mode) || S_ISBLK(found.st_mode)) {
    status.type = EntryType::kDevice;
  } else {
    status.type = EntryType::kOther;
  }
  return status;
}

}  // namespace voltally::platform
