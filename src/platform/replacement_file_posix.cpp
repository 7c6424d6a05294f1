#include "platform/replacement_file_posix.h"

#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

#include "platform/host_path.h"
#include "platform/interrupts_posix.h"

namespace voltally::platform {
namespace {

// The new file's path, for the handlers of the ending signals: read only
// while armed, and armed only once it is whole.
char g_unfinished[PATH_MAX];
volatile std::sig_atomic_t g_armed = 0;

void arm(const std::string& path) {
  g_armed = 0;
  std::memcpy(g_unfinished, path.c_str(), path.size() + 1);
  g_armed = 1;
}

void disarm() { g_armed = 0; }

// Holds the ending signals, so that a handler does not break into a step;
// the mask before, for release().
sigset_t holdEndingSignals() {
  const sigset_t ending = endingSignals();
  sigset_t before;
  ::pthread_sigmask(SIG_BLOCK, &ending, &before);
  return before;
}

void release(const sigset_t& before) { ::pthread_sigmask(SIG_SETMASK, &before, nullptr); }

std::string words(int error_number) { return std::strerror(error_number); }

// A file system that keeps no data of its own to flush answers so.
bool cannotFlush(int error_number) {
  return error_number == EINVAL || error_number == ENOTSUP || error_number == ENOSYS;
}

}  // namespace

void removeUnfinishedReplacement() noexcept {
  if (g_armed == 0) return;
  g_armed = 0;
  ::unlink(g_unfinished);
}

std::unique_ptr<PosixReplacementFile> PosixReplacementFile::make(const std::string& target,
                                                                 std::string& reason) {
  std::string path = target;
  struct stat link {};
  if (::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
    // The file the link leads to is replaced, and the link stays; a link
    // that leads nowhere is itself replaced.
    char resolved[PATH_MAX];
    if (::realpath(path.c_str(), resolved) != nullptr) path = resolved;
  }
  struct stat existing {};
  const bool exists = ::stat(path.c_str(), &existing) == 0;
  if (!exists && errno != ENOENT) {
    reason = words(errno);
    return nullptr;
  }
  if (exists && S_ISDIR(existing.st_mode)) {
    reason = "it is a folder";
    return nullptr;
  }
  if (exists && !S_ISREG(existing.st_mode)) {
    reason = "it is not a regular file, which a report could replace (redirect to it instead)";
    return nullptr;
  }
  const std::string folder = parentFolder(path);
  const std::size_t slash = path.rfind('/');
  const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  std::string pattern = (folder == "/" ? "" : folder) + "/." + base + ".XXXXXX";
  if (pattern.size() >= sizeof g_unfinished) {
    reason = words(ENAMETOOLONG);
    return nullptr;
  }
  // Everything that takes memory comes before the new file is made, so that
  // no shortage can leave it behind.
  std::unique_ptr<PosixReplacementFile> file(
      new PosixReplacementFile(std::move(path), folder, std::move(pattern)));
  mode_t mode = existing.st_mode & 07777;
  if (!exists) {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0644 & ~mask;
  }
  // A signal that comes while the file is made waits until its handler
  // knows the name to remove.
  const sigset_t before = holdEndingSignals();
  const int fd = ::mkostemp(file->temporary_.data(), O_CLOEXEC);
  const int make_error = errno;
  if (fd >= 0) file->adopt(fd);
  release(before);
  if (fd < 0) {
    reason = "no new file can be made in " + folder + ": " + words(make_error);
    return nullptr;
  }
  // The target's owner keeps reading it when root replaces it. Anyone else
  // may only give a file to a group of theirs, and what it cannot give stays
  // its own. Before the mode, as a change of owner drops set-user-ID.
  if (exists && ::fchown(fd, existing.st_uid, existing.st_gid) != 0 && errno != EPERM) {
    const int error_number = errno;
    file->discard();
    reason = words(error_number);
    return nullptr;
  }
  if (::fchmod(fd, mode) != 0) {
    const int error_number = errno;
    file->discard();
    reason = words(error_number);
    return nullptr;
  }
  return file;
}

PosixReplacementFile::PosixReplacementFile(std::string target, std::string folder,
                                           std::string temporary)
    : target_(std::move(target)), folder_(std::move(folder)), temporary_(std::move(temporary)) {}

void PosixReplacementFile::adopt(int fd) {
  fd_ = fd;
  output_.emplace(fd);
  done_ = false;
  arm(temporary_);
}

PosixReplacementFile::~PosixReplacementFile() {
  if (!done_) discard();
}

std::string PosixReplacementFile::commit() {
  done_ = true;
  int error_number = 0;
  if (::fsync(fd_) != 0 && !cannotFlush(errno)) error_number = errno;
  if (::close(fd_) != 0 && error_number == 0 && errno != EINTR) error_number = errno;
  fd_ = -1;
  if (error_number != 0) {
    ::unlink(temporary_.c_str());
    disarm();
    return words(error_number);
  }
  // Once the new file is in place the run has done what it was for, and
  // the ending signals stay held until it ends as it would have; one that
  // comes while the rename fails ends it once the new file is gone.
  const sigset_t before = holdEndingSignals();
  if (::rename(temporary_.c_str(), target_.c_str()) != 0) {
    error_number = errno;
    ::unlink(temporary_.c_str());
    disarm();
    release(before);
    return words(error_number);
  }
  disarm();
  // The new name reaches the disk with its folder.
  const int folder = ::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder >= 0) {
    ::fsync(folder);
    ::close(folder);
  }
  return "";
}

void PosixReplacementFile::discard() {
  done_ = true;
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  ::unlink(temporary_.c_str());
  disarm();
}

}  // namespace voltally::platform
