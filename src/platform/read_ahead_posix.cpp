// Files past 2 GiB must be read ahead on 32-bit hosts as well.
#define _FILE_OFFSET_BITS 64  // NOLINT(bugprone-reserved-identifier)

#include "platform/read_ahead_posix.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <iterator>
#include <mutex>
#include <new>
#include <system_error>
#include <vector>

namespace voltally::platform {
namespace {

// Small, as it counts in the resident size; larger measured no faster.
constexpr std::size_t kScrapSize = std::size_t{32} * 1024;
constexpr rlim_t kFewDescriptors = 64;
// How long the end of a run waits for the thread's read in progress.
constexpr std::chrono::seconds kStopWait{2};

// The file systems whose reads cannot hang: those of local disks and of
// memory. A network or FUSE file system, or one not known here, may keep a
// read waiting for as long as its server or its daemon takes, and a process
// that ends waits out a read already sent there.
constexpr std::uint32_t kLocalFileSystems[] = {
    EXT4_SUPER_MAGIC,  // ext2, ext3 and ext4 alike
    XFS_SUPER_MAGIC,
    BTRFS_SUPER_MAGIC,
    F2FS_SUPER_MAGIC,
    TMPFS_MAGIC,
    RAMFS_MAGIC,
    OVERLAYFS_SUPER_MAGIC,
    SQUASHFS_MAGIC,
    EROFS_SUPER_MAGIC_V1,
    ISOFS_SUPER_MAGIC,
    UDF_SUPER_MAGIC,
    MSDOS_SUPER_MAGIC,  // FAT
    EXFAT_SUPER_MAGIC,
    NILFS_SUPER_MAGIC,
    REISERFS_SUPER_MAGIC,
    0x3153464a,  // JFS
    0x5346544e,  // NTFS, the kernel's own driver (ntfs-3g is FUSE)
    0x482b,      // HFS+
    0x2fc12fc1,  // ZFS
    0xca451a4e,  // bcachefs
};

bool readsCannotHang(std::uint32_t file_system_type) {
  return std::find(std::begin(kLocalFileSystems), std::end(kLocalFileSystems), file_system_type) !=
         std::end(kLocalFileSystems);
}

class PosixReadAheadHost final : public ReadAheadHost {
 public:
  std::uint32_t fileSystemType(int descriptor) override {
    struct statfs found {};
    if (::fstatfs(descriptor, &found) != 0) return 0;
    // 32 bits on every host, but signed on some.
    return static_cast<std::uint32_t>(found.f_type);
  }

  int openPlace(const std::string& path) override {
#ifdef O_PATH
    return ::open(path.c_str(), O_PATH | O_CLOEXEC);
#else
    static_cast<void>(path);  // no safe way to open only a file: no read-ahead
    return -1;
#endif
  }

  bool status(int descriptor, Status& status) override {
    struct stat found {};
    if (::fstat(descriptor, &found) != 0) return false;
    status.regular_file = S_ISREG(found.st_mode);
    status.device = static_cast<std::uint64_t>(found.st_dev);
    status.inode = static_cast<std::uint64_t>(found.st_ino);
    status.size = static_cast<std::uint64_t>(found.st_size);
    return true;
  }

  // Reading leaves the file's access time as it was where the host allows.
  int openForReading(int place) override {
    char through[32];
    std::snprintf(through, sizeof through, "/proc/self/fd/%d", place);
    const int descriptor = ::open(through, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NOATIME);
    if (descriptor >= 0 || errno != EPERM) return descriptor;
    return ::open(through, O_RDONLY | O_CLOEXEC | O_NOCTTY);
  }

  bool cached(int descriptor, std::uint64_t at) override {
#ifdef RWF_NOWAIT
    char byte;
    iovec one{&byte, 1};
    return ::preadv2(descriptor, &one, 1, static_cast<off_t>(at), RWF_NOWAIT) == 1;
#else
    static_cast<void>(descriptor);
    static_cast<void>(at);
    return false;
#endif
  }

  long long readAt(int descriptor, char* buffer, std::size_t length, std::uint64_t at) override {
    for (;;) {
      const ssize_t count = ::pread(descriptor, buffer, length, static_cast<off_t>(at));
      if (count >= 0 || errno != EINTR) return count;
    }
  }

  void close(int descriptor) override { ::close(descriptor); }
};

// A file the thread reads ahead, through a descriptor of its own.
struct Target {
  explicit Target(ReadAheadHost& host) : host(host) {}
  Target(const Target&) = delete;
  Target& operator=(const Target&) = delete;
  ~Target() { reset(); }

  bool open() const { return descriptor >= 0; }
  bool is(std::uint64_t other_device, std::uint64_t other_inode) const {
    return open() && device == other_device && inode == other_inode;
  }
  void reset() {
    if (descriptor >= 0) host.close(descriptor);
    descriptor = -1;
    done = 0;
  }
  void takeFrom(Target& other) {
    reset();
    std::swap(descriptor, other.descriptor);
    device = other.device;
    inode = other.inode;
    size = other.size;
    done = other.done;
    other.done = 0;
  }

  // Opens the regular file at `path`, on a local file system. The path is
  // first opened as a place only, which opens no FIFO or device; once it is
  // seen to be such a file, it is opened for reading through that place, so
  // that nothing else can stand in for it between the two.
  void openAt(const std::string& path) {
    reset();
    const int place = host.openPlace(path);
    if (place < 0) return;
    ReadAheadHost::Status status;
    if (host.status(place, status) && status.regular_file &&
        readsCannotHang(host.fileSystemType(place))) {
      descriptor = host.openForReading(place);
      device = status.device;
      inode = status.inode;
      size = status.size;
    }
    host.close(place);
  }

  // Reads the next step, or the rest, into `scrap`, unless both its ends are
  // in the cache already (the host's own read-ahead may have taken its
  // start only). A failure, or an end before the size, ends the reading
  // ahead of this file.
  void readStep(std::vector<char>& scrap) {
    const std::uint64_t length = std::min(ReadAhead::kStep, size - done);
    const std::uint64_t at = done;
    done += length;
    if (host.cached(descriptor, at) && host.cached(descriptor, at + length - 1)) return;
    for (std::uint64_t read = 0; read < length;) {
      const auto wanted =
          static_cast<std::size_t>(std::min<std::uint64_t>(scrap.size(), length - read));
      const long long count = host.readAt(descriptor, scrap.data(), wanted, at + read);
      if (count <= 0) {
        done = size;
        return;
      }
      read += static_cast<std::uint64_t>(count);
    }
  }

  ReadAheadHost& host;
  int descriptor = -1;
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::uint64_t size = 0;
  std::uint64_t done = 0;  // the bytes from the start read ahead
};

}  // namespace

ReadAheadHost& hostReadAhead() {
  static PosixReadAheadHost host;
  return host;
}

struct ReadAhead::Shared {
  explicit Shared(ReadAheadHost& host) : host(host) {}

  ReadAheadHost& host;
  std::mutex mutex;
  std::condition_variable changed;   // for the thread
  std::condition_variable answered;  // for the main thread: idle, or finished
  // Under the mutex: what the main thread asks for, counted by generation.
  std::string reading_path;
  std::uint64_t reading_device = 0;
  std::uint64_t reading_inode = 0;
  bool reading = false;
  std::uint64_t reading_generation = 0;
  std::string expected_path;
  std::uint64_t expected_generation = 0;
  bool stop = false;
  bool woken = false;  // the reads passed wake_at
  bool finished = false;
  // Of the thread, under the mutex: the generations taken up, and whether it
  // waits with nothing due.
  std::uint64_t taken_reading = 0;
  std::uint64_t taken_expected = 0;
  bool idle = false;
  bool held_every_signal = false;  // as it started
  // Sequentially consistent both: the main thread stores the offset and
  // then loads wake_at, the thread stores wake_at and then loads the
  // offset, so one of the two sees the other's store and no wake is lost.
  std::atomic<std::uint64_t> offset{0};
  std::atomic<std::uint64_t> wake_at{UINT64_MAX};

  void work();
  void loop(std::unique_lock<std::mutex>& lock, Target& current, Target& next,
            std::vector<char>& scrap);
};

ReadAhead::ReadAhead(std::uint64_t large_file, ReadAheadHost& host)
    : large_file_(large_file), host_(host) {}

ReadAhead::~ReadAhead() {
  if (!thread_.joinable()) return;
  std::unique_lock<std::mutex> lock(shared_->mutex);
  shared_->stop = true;
  shared_->changed.notify_one();
  const bool finished =
      shared_->answered.wait_for(lock, kStopWait, [&] { return shared_->finished; });
  lock.unlock();
  if (finished) {
    thread_.join();
  } else {
    thread_.detach();
  }
}

bool ReadAhead::running() const {
  if (!thread_.joinable()) return false;
  const std::lock_guard<std::mutex> lock(shared_->mutex);
  return !shared_->finished;
}

bool ReadAhead::settle(std::chrono::milliseconds limit) {
  if (!thread_.joinable()) return true;
  std::unique_lock<std::mutex> lock(shared_->mutex);
  return shared_->answered.wait_for(lock, limit, [&] {
    return shared_->finished ||
           (shared_->idle && !shared_->woken && shared_->offset.load() < shared_->wake_at.load() &&
            shared_->taken_reading == shared_->reading_generation &&
            shared_->taken_expected == shared_->expected_generation);
  });
}

bool ReadAhead::threadHeldEverySignal() {
  if (!thread_.joinable() || !settle()) return false;
  const std::lock_guard<std::mutex> lock(shared_->mutex);
  return shared_->held_every_signal;
}

void ReadAhead::start() {
  if (tried_) return;
  tried_ = true;
  // The thread holds up to three descriptors: where the host gives the run
  // few, they stay for the run's own opens.
  rlimit descriptors{};
  if (::getrlimit(RLIMIT_NOFILE, &descriptors) != 0 || descriptors.rlim_cur < kFewDescriptors) {
    return;
  }
  // The thread takes the signal mask of its maker: with every signal held
  // there, each handler runs on the main thread as before.
  sigset_t all;
  sigset_t before;
  sigfillset(&all);
  if (::pthread_sigmask(SIG_SETMASK, &all, &before) != 0) return;
  try {
    shared_ = std::make_shared<Shared>(host_);
    thread_ = std::thread([shared = shared_] { shared->work(); });
  } catch (const std::system_error&) {
    shared_.reset();
  } catch (const std::bad_alloc&) {
    shared_.reset();
  }
  ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

void ReadAhead::opened(int handle, const std::string& path, std::uint64_t device,
                       std::uint64_t inode, std::uint64_t size) {
  // Asked of the scan's own descriptor, so that the thread never so much as
  // looks up a file whose reads may hang.
  const bool large = size >= large_file_ && readsCannotHang(host_.fileSystemType(handle));
  if (large) start();
  if (!thread_.joinable()) return;
  handle_ = large ? handle : -1;
  {
    const std::lock_guard<std::mutex> lock(shared_->mutex);
    shared_->reading = large;
    try {
      if (large) shared_->reading_path = path;
    } catch (const std::bad_alloc&) {
      shared_->reading = false;  // no memory for the path: no read-ahead of this file
      handle_ = -1;
    }
    shared_->reading_device = device;
    shared_->reading_inode = inode;
    ++shared_->reading_generation;
    shared_->offset.store(0);
  }
  shared_->changed.notify_one();
}

void ReadAhead::track(std::size_t count) {
  const std::uint64_t offset = shared_->offset.load(std::memory_order_relaxed) + count;
  shared_->offset.store(offset);
  if (offset < shared_->wake_at.load()) return;
  {
    const std::lock_guard<std::mutex> lock(shared_->mutex);
    shared_->wake_at.store(UINT64_MAX);
    shared_->woken = true;
  }
  shared_->changed.notify_one();
}

void ReadAhead::closed(int handle) {
  if (handle != handle_) return;
  handle_ = -1;
  {
    const std::lock_guard<std::mutex> lock(shared_->mutex);
    shared_->reading = false;
    ++shared_->reading_generation;
  }
  shared_->changed.notify_one();  // so that it lets the file go now
}

void ReadAhead::expect(const std::string& path) {
  if (!thread_.joinable()) return;
  {
    const std::lock_guard<std::mutex> lock(shared_->mutex);
    try {
      shared_->expected_path = path;
    } catch (const std::bad_alloc&) {
      return;  // a hint is only a hint
    }
    ++shared_->expected_generation;
  }
  shared_->changed.notify_one();
}

// A step at a time, the lock let go meanwhile, so that the main thread never
// waits for the host's work here.
void ReadAhead::Shared::work() {
  std::vector<char> scrap;
  Target current(host);
  Target next(host);
  sigset_t held;
  bool held_all = ::pthread_sigmask(SIG_BLOCK, nullptr, &held) == 0;
  for (int signal_number = 1; signal_number < 32; ++signal_number) {
    if (signal_number != SIGKILL && signal_number != SIGSTOP) {
      held_all = held_all && sigismember(&held, signal_number) == 1;
    }
  }
  std::unique_lock<std::mutex> lock(mutex);
  held_every_signal = held_all;
  try {
    scrap.resize(kScrapSize);
  } catch (const std::bad_alloc&) {
    stop = true;
  }
  try {
    loop(lock, current, next, scrap);
  } catch (const std::bad_alloc&) {
    // No memory for a path: the read-ahead ends, the run goes on.
  }
  if (lock.owns_lock()) lock.unlock();
  current.reset();
  next.reset();
  lock.lock();
  finished = true;
  answered.notify_all();
}

void ReadAhead::Shared::loop(std::unique_lock<std::mutex>& lock, Target& current, Target& next,
                             std::vector<char>& scrap) {
  std::uint64_t& seen_reading = taken_reading;
  std::uint64_t& seen_expected = taken_expected;
  while (!stop) {
    if (seen_reading != reading_generation) {
      seen_reading = reading_generation;
      const bool now_reading = reading;
      const std::string path = now_reading ? reading_path : std::string();
      const std::uint64_t device = reading_device;
      const std::uint64_t inode = reading_inode;
      lock.unlock();
      if (!now_reading) {
        current.reset();
      } else if (next.is(device, inode)) {
        current.takeFrom(next);
      } else if (!current.is(device, inode)) {
        current.openAt(path);
        if (!current.is(device, inode)) current.reset();
      }
      lock.lock();
      continue;
    }
    if (seen_expected != expected_generation) {
      seen_expected = expected_generation;
      const std::string path = expected_path;
      lock.unlock();
      next.openAt(path);
      if (next.open() && current.is(next.device, next.inode)) next.reset();
      lock.lock();
      continue;
    }
    // What the window ahead of the reads has room for: the current file's
    // rest first, then the next one's start.
    const std::uint64_t at = offset.load();
    Target* due = nullptr;
    std::uint64_t wake = UINT64_MAX;
    // What the reads passed they have in hand already.
    if (current.open() && current.done < at) current.done = std::min(at, current.size);
    if (current.open() && current.done < current.size) {
      if (current.done + ReadAhead::kStep <= at + ReadAhead::kWindow) {
        due = &current;
      } else {
        wake = current.done + ReadAhead::kStep - ReadAhead::kWindow;
      }
    } else if (next.open() && next.done < next.size) {
      const std::uint64_t rest = current.open() ? current.size - std::min(at, current.size) : 0;
      if (rest + next.done + ReadAhead::kStep <= ReadAhead::kWindow) {
        due = &next;
      } else {
        wake = at + (rest + next.done + ReadAhead::kStep - ReadAhead::kWindow);
      }
    }
    if (due != nullptr) {
      lock.unlock();
      due->readStep(scrap);
      lock.lock();
      continue;
    }
    wake_at.store(wake);
    idle = true;
    answered.notify_all();
    changed.wait(lock, [&] {
      return stop || woken || seen_reading != reading_generation ||
             seen_expected != expected_generation || offset.load() >= wake_at.load();
    });
    idle = false;
    woken = false;
    wake_at.store(UINT64_MAX);
  }
}

}  // namespace voltally::platform
