// Inode numbers and sizes past 32 bits must be seen on 32-bit hosts as well.
#define _FILE_OFFSET_BITS 64  // NOLINT(bugprone-reserved-identifier)

#include "platform/read_ahead_posix.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/magic.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/file_system_posix.h"
#include "testing/temporary_folder.h"

namespace voltally::platform {
namespace {

constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;

std::vector<std::string> entriesOf(const std::string& folder) {
  std::vector<std::string> names;
  if (DIR* listing = ::opendir(folder.c_str())) {
    while (const dirent* entry = ::readdir(listing)) {
      if (entry->d_name[0] != '.') names.emplace_back(entry->d_name);
    }
    ::closedir(listing);
  }
  return names;
}

// What the process's open descriptors name, other than the listing's own.
std::multiset<std::string> openDescriptors() {
  std::multiset<std::string> targets;
  for (const std::string& name : entriesOf("/proc/self/fd")) {
    char target[4096];
    const ssize_t length = ::readlink(("/proc/self/fd/" + name).c_str(), target, sizeof target);
    const std::string named(target, length > 0 ? static_cast<std::size_t>(length) : 0);
    if (named.find("/proc/") == std::string::npos) targets.insert(named);
  }
  return targets;
}

// Whether the page of the byte at `at` is in the host's cache, asked
// without reading it; nothing when the host cannot tell.
std::optional<bool> cachedAt(const std::string& path, std::uint64_t at) {
  const int handle = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat status {};
  ::fstat(handle, &status);
  const auto size = static_cast<std::size_t>(status.st_size);
  void* const mapped = ::mmap(nullptr, size, PROT_READ, MAP_SHARED, handle, 0);
  ::close(handle);
  if (mapped == MAP_FAILED) return std::nullopt;
  const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
  unsigned char resident = 0;
  const bool told = ::mincore(static_cast<char*>(mapped) + at / page * page, 1, &resident) == 0;
  ::munmap(mapped, size);
  if (!told) return std::nullopt;
  return (resident & 1) != 0;
}

// Drops the file from the host's cache, as far as the host lets it.
void evict(const std::string& path) {
  const int handle = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  ::fdatasync(handle);
  ::posix_fadvise(handle, 0, 0, POSIX_FADV_DONTNEED);
  ::close(handle);
}

// A file being read: its descriptor, told to `ahead` as opened.
struct Reading {
  Reading(ReadAhead& ahead, const std::string& path)
      : ahead(ahead), handle(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {
    struct stat status {};
    ::fstat(handle, &status);
    ahead.opened(handle, path, static_cast<std::uint64_t>(status.st_dev),
                 static_cast<std::uint64_t>(status.st_ino),
                 static_cast<std::uint64_t>(status.st_size));
  }
  ~Reading() {
    ahead.closed(handle);
    ::close(handle);
  }
  ReadAhead& ahead;
  const int handle;
};

// Both the file being read, a window ahead of its reads as they go on, and
// the one expected next are in the cache once the thread settles.
TEST(ReadAheadTest, ReadsAWindowAheadIntoTheCache) {
  constexpr std::uint64_t kWindow = ReadAhead::kWindow;
  TemporaryFolder folder;
  const std::string scanned = folder.pathOf("scanned");
  const std::string next = folder.pathOf("next");
  folder.writeFile("scanned", std::string(3 * kWindow, 'a'));
  folder.writeFile("next", std::string(3 * kMiB, 'b'));
  evict(scanned);
  evict(next);
  if (cachedAt(scanned, 0) != false || cachedAt(next, 0) != false) {
    GTEST_SKIP() << "the host cannot drop these files from its cache, or cannot tell";
  }
  ReadAhead ahead;
  {
    const Reading reading(ahead, scanned);
    ASSERT_TRUE(ahead.settle());
    EXPECT_EQ(cachedAt(scanned, kWindow - kMiB), true);
    // The window follows what the reads took, past what the host's own
    // read-ahead of the thread's reads could hold.
    ahead.advanced(reading.handle, kWindow + kWindow / 2);
    ASSERT_TRUE(ahead.settle());
    EXPECT_EQ(cachedAt(scanned, 2 * kWindow + kWindow / 2 - kMiB), true);
    ahead.advanced(reading.handle, kWindow + kWindow / 2);
    ahead.expect(next);
    ASSERT_TRUE(ahead.settle());
    EXPECT_EQ(cachedAt(next, 0), true);
    EXPECT_EQ(cachedAt(next, 3 * kMiB - 1), true);
  }
}

// The thread opens nothing but regular files, through no path that could
// be swapped meanwhile, and leaves no descriptor behind.
TEST(ReadAheadTest, OpensOnlyFilesAndKeepsNoDescriptor) {
  TemporaryFolder folder;
  folder.writeFile("scanned", "abc");
  folder.makeFolder("sub");
  const std::string fifo = folder.pathOf("fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // The host notes each open of the FIFO here as it happens.
  const int opens = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(opens, 0);
  ASSERT_GE(::inotify_add_watch(opens, fifo.c_str(), IN_OPEN), 0);
  const std::multiset<std::string> before = openDescriptors();
  {
    ReadAhead ahead(1);
    const Reading reading(ahead, folder.pathOf("scanned"));
    ASSERT_TRUE(ahead.running());
    ASSERT_TRUE(ahead.settle());
    const std::multiset<std::string> reading_one = openDescriptors();
    for (const std::string& path :
         {fifo, folder.pathOf("sub"), folder.pathOf("missing"), std::string("/dev/null")}) {
      SCOPED_TRACE(path);
      ahead.expect(path);
      ASSERT_TRUE(ahead.settle());
      EXPECT_EQ(openDescriptors(), reading_one);
    }
  }
  EXPECT_EQ(openDescriptors(), before);
  // Opened even for a moment, the FIFO would have let a waiting writer go.
  char event[sizeof(inotify_event) + NAME_MAX + 1];
  EXPECT_LT(::read(opens, event, sizeof event), 0);
  ::close(opens);
}

// A file system made up by a test, of files of a type and a size each,
// whose reads on a type that is not a local disk's wait until the test
// releases them, as the reads of a slow FUSE or network file system do. It
// counts the reads asked of each file and those still waiting.
class StandInFiles final : public ReadAheadHost {
 public:
  struct File {
    std::uint32_t type;
    std::uint64_t size;
    bool reads_wait;
  };

  void add(const std::string& path, const File& file) { files_[path] = file; }
  // A descriptor of the file as the scan opens it.
  int openForScan(const std::string& path) { return openPlace(path); }

  std::size_t readsOf(const std::string& path) {
    const std::lock_guard<std::mutex> lock(mutex_);
    return reads_[path];
  }
  int waiting() {
    const std::lock_guard<std::mutex> lock(mutex_);
    return waiting_;
  }
  // Every read that waits, and every read after, returns at once; then
  // waits until every descriptor is closed, false after ten seconds.
  bool releaseAndWaitForTheEnd() {
    std::unique_lock<std::mutex> lock(mutex_);
    released_ = true;
    changed_.notify_all();
    return changed_.wait_for(lock, std::chrono::seconds(10), [&] { return open_.empty(); });
  }

  std::uint32_t fileSystemType(int descriptor) override {
    const std::lock_guard<std::mutex> lock(mutex_);
    return files_.at(open_.at(descriptor)).type;
  }
  int openPlace(const std::string& path) override {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (files_.count(path) == 0) return -1;
    open_[next_] = path;
    return next_++;
  }
  bool status(int descriptor, Status& status) override {
    const std::lock_guard<std::mutex> lock(mutex_);
    const std::string& path = open_.at(descriptor);
    status.regular_file = true;
    status.device = 1;
    status.inode = static_cast<std::uint64_t>(std::distance(files_.begin(), files_.find(path)));
    status.size = files_.at(path).size;
    return true;
  }
  int openForReading(int place) override {
    const std::lock_guard<std::mutex> lock(mutex_);
    open_[next_] = open_.at(place);
    return next_++;
  }
  bool cached(int, std::uint64_t) override { return false; }
  long long readAt(int descriptor, char* buffer, std::size_t length, std::uint64_t at) override {
    std::unique_lock<std::mutex> lock(mutex_);
    const std::string path = open_.at(descriptor);
    ++reads_[path];
    if (files_.at(path).reads_wait) {
      ++waiting_;
      changed_.wait(lock, [&] { return released_; });
      --waiting_;
    }
    const std::uint64_t size = files_.at(path).size;
    const std::uint64_t count = at >= size ? 0 : std::min<std::uint64_t>(length, size - at);
    std::memset(buffer, 'x', static_cast<std::size_t>(count));
    return static_cast<long long>(count);
  }
  void close(int descriptor) override {
    const std::lock_guard<std::mutex> lock(mutex_);
    open_.erase(descriptor);
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::map<std::string, File> files_;
  std::map<int, std::string> open_;
  std::map<std::string, std::size_t> reads_;
  int next_ = 100;
  int waiting_ = 0;
  bool released_ = false;
};

// A process that ends, by its last byte or by a signal, waits out a read
// already sent to a FUSE or network file system. So the read-ahead sends
// none there, neither of the file being scanned nor of the one expected
// next: no read is ever waiting when the run ends, and its end comes at
// once. On a local file system it reads both.
TEST(ReadAheadTest, ReadsAheadOnlyWhereReadsCannotHang) {
  constexpr std::uint64_t kSize = 3 * kMiB;
  struct Row {
    const char* name;
    std::uint32_t scanned;  // the file systems' types
    std::uint32_t next;
    bool reads_scanned;  // read ahead
    bool reads_next;
  };
  const Row kRows[] = {
      // name, the types of the scanned and the next file's file systems, and
      // whether each is read ahead
      {"ext4", EXT4_SUPER_MAGIC, EXT4_SUPER_MAGIC, true, true},
      {"tmpfs", TMPFS_MAGIC, TMPFS_MAGIC, true, true},
      {"FUSE", FUSE_SUPER_MAGIC, FUSE_SUPER_MAGIC, false, false},
      {"NFS", NFS_SUPER_MAGIC, NFS_SUPER_MAGIC, false, false},
      {"CIFS", CIFS_SUPER_MAGIC, CIFS_SUPER_MAGIC, false, false},
      {"SMB2", SMB2_SUPER_MAGIC, SMB2_SUPER_MAGIC, false, false},
      {"9p", V9FS_MAGIC, V9FS_MAGIC, false, false},
      {"Ceph", CEPH_SUPER_MAGIC, CEPH_SUPER_MAGIC, false, false},
      {"a type not known", 0x12345678, 0x12345678, false, false},
      {"no type told", 0, 0, false, false},
      {"ext4, then FUSE", EXT4_SUPER_MAGIC, FUSE_SUPER_MAGIC, true, false},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    StandInFiles files;
    const auto waits = [](std::uint32_t type) {
      return type != EXT4_SUPER_MAGIC && type != TMPFS_MAGIC;
    };
    files.add("/board/DIR1", {row.scanned, kSize, waits(row.scanned)});
    files.add("/board/DIR2", {row.next, kSize, waits(row.next)});
    std::optional<ReadAhead> ahead;
    ahead.emplace(ReadAhead::kLargeFile, files);
    const int scanned = files.openForScan("/board/DIR1");
    ReadAheadHost::Status status;
    ASSERT_TRUE(files.status(scanned, status));
    ahead->opened(scanned, "/board/DIR1", status.device, status.inode, status.size);
    ahead->expect("/board/DIR2");
    EXPECT_TRUE(ahead->settle(std::chrono::seconds(5)));
    EXPECT_EQ(files.readsOf("/board/DIR1") > 0, row.reads_scanned);
    EXPECT_EQ(files.readsOf("/board/DIR2") > 0, row.reads_next);
    EXPECT_EQ(files.waiting(), 0) << "a read is waiting, which the end of the run would wait out";
    ahead->closed(scanned);
    files.close(scanned);
    const auto end_begins = std::chrono::steady_clock::now();
    ahead.reset();
    const auto ending = std::chrono::steady_clock::now() - end_begins;
    EXPECT_LT(ending, std::chrono::seconds(1));
    EXPECT_TRUE(files.releaseAndWaitForTheEnd());
  }
}

// Every handler keeps running on the main thread: the thread holds every
// signal, and the main thread's mask is the one it had.
TEST(ReadAheadTest, TheThreadHoldsEverySignal) {
  TemporaryFolder folder;
  folder.writeFile("scanned", "abc");
  sigset_t mask_before;
  ASSERT_EQ(::pthread_sigmask(SIG_BLOCK, nullptr, &mask_before), 0);
  ReadAhead ahead(1);
  const Reading reading(ahead, folder.pathOf("scanned"));
  ASSERT_TRUE(ahead.running());
  EXPECT_TRUE(ahead.threadHeldEverySignal());
  sigset_t mask_after;
  ASSERT_EQ(::pthread_sigmask(SIG_BLOCK, nullptr, &mask_after), 0);
  for (int signal_number = 1; signal_number < NSIG; ++signal_number) {
    EXPECT_EQ(sigismember(&mask_after, signal_number), sigismember(&mask_before, signal_number))
        << signal_number;
  }
}

// A host whose every open on the thread's behalf finds no memory, as a copy
// of a path on the thread's way may: the thread ends, and the run goes on
// without it.
class HostWithoutMemory final : public ReadAheadHost {
 public:
  std::uint32_t fileSystemType(int) override { return EXT4_SUPER_MAGIC; }
  int openPlace(const std::string&) override { throw std::bad_alloc(); }
  bool status(int, Status&) override { return false; }
  int openForReading(int) override { return -1; }
  bool cached(int, std::uint64_t) override { return false; }
  long long readAt(int, char*, std::size_t, std::uint64_t) override { return -1; }
  void close(int) override {}
};

// Once the thread has ended, hints are not heard: a caller spares their work.
TEST(ReadAheadTest, NoLongerRunsOnceTheThreadHasEnded) {
  HostWithoutMemory host;
  ReadAhead ahead(1, host);
  EXPECT_FALSE(ahead.running());
  ahead.opened(100, "/board/DIR1", 1, 1, 10);
  ASSERT_TRUE(ahead.settle(std::chrono::seconds(10)));
  EXPECT_FALSE(ahead.running());
  ahead.expect("/board/DIR2");  // heard by no one, and harmless
  ahead.closed(100);
}

// Told of a close, the thread lets that file go at once, not only at the
// next open or hint.
TEST(ReadAheadTest, ACloseLetsTheFileGo) {
  TemporaryFolder folder;
  folder.writeFile("scanned", "abc");
  const std::multiset<std::string> before = openDescriptors();
  ReadAhead ahead(1);
  {
    const Reading reading(ahead, folder.pathOf("scanned"));
    ASSERT_TRUE(ahead.running());
    ASSERT_TRUE(ahead.settle());
  }
  ASSERT_TRUE(ahead.settle());
  EXPECT_EQ(openDescriptors(), before);
}

// A run given few descriptors keeps them all for its own opens.
TEST(ReadAheadTest, NoThreadWhereDescriptorsAreFew) {
  TemporaryFolder folder;
  folder.writeFile("scanned", "abc");
  rlimit before{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &before), 0);
  rlimit few = before;
  few.rlim_cur = 32;
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &few), 0);
  {
    ReadAhead ahead(1);
    const Reading reading(ahead, folder.pathOf("scanned"));
    EXPECT_FALSE(ahead.running());
  }
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &before), 0);
}

// Files opened, read and closed in turn, some only in part, each hint right
// or wrong: every read returns the file's own bytes, and once the file
// system is gone no descriptor is left. Under the sanitizers this is the
// thread's race check.
TEST(ReadAheadTest, ReadsStayTheFilesOwnWhateverTheHints) {
  TemporaryFolder folder;
  std::vector<std::string> paths;
  std::vector<std::string> contents;
  for (char letter : {'x', 'y', 'z'}) {
    std::string bytes(ReadAhead::kLargeFile + std::size_t{4096} * (letter - 'w'), letter);
    bytes[bytes.size() / 2] = '\n';
    folder.writeFile(std::string(1, letter), bytes);
    paths.push_back(folder.pathOf(std::string(1, letter)));
    contents.push_back(std::move(bytes));
  }
  const std::multiset<std::string> before = openDescriptors();
  {
    PosixFileSystem files;
    std::vector<char> buffer(std::size_t{128} * 1024);
    for (std::size_t round = 0; round < 24; ++round) {
      SCOPED_TRACE(round);
      const std::size_t which = round % 3;
      const OpenedFile opened = files.openReadOnly(paths[which]);
      ASSERT_EQ(opened.error, HostError::kNone);
      files.expectRead(round % 4 == 3 ? folder.pathOf("missing") : paths[(round + 1) % 3]);
      // Every fifth round stops half-way, as a Ctrl-Z would.
      const std::size_t wanted =
          round % 5 == 4 ? contents[which].size() / 2 : contents[which].size();
      std::string got;
      while (got.size() < wanted) {
        const ReadResult result = files.read(opened.handle, buffer.data(), buffer.size());
        ASSERT_EQ(result.error, HostError::kNone);
        if (result.count == 0) break;
        got.append(buffer.data(), result.count);
      }
      EXPECT_EQ(got, contents[which].substr(0, got.size()));
      EXPECT_GE(got.size(), wanted);
      EXPECT_EQ(files.close(opened.handle), HostError::kNone);
    }
    EXPECT_TRUE(files.readsAhead());
  }
  EXPECT_EQ(openDescriptors(), before);
}

}  // namespace
}  // namespace voltally::platform
