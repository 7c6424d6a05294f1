// ReadAhead keeps the disk working while the scan runs: a thread of its own
// reads, a window ahead of the scan's reads, the rest of the large file being
// scanned and then the start of the one expected next, so that the host's
// cache holds them when the scan gets there. It reads only on local file
// systems: a process that ends waits out a read already sent to a network or
// FUSE file system, however long it takes. PosixFileSystem owns one and tells
// it of its opens, reads and closes. The thread reads through descriptors of
// its own and keeps nothing it reads: what the scan's reads return is the
// host's as before, and a host that refuses a thread simply gets no
// read-ahead. Its host calls go through ReadAheadHost, which tests stand in.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

namespace voltally::platform {

// The host calls of the read-ahead: the scan's thread asks the type of its
// own file's file system, the read-ahead thread makes all the others, so a
// stand-in must take calls from both at once. hostReadAhead() gives the
// host's own; tests stand in a file system whose reads block.
class ReadAheadHost {
 public:
  struct Status {
    bool regular_file = false;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint64_t size = 0;
  };

  virtual ~ReadAheadHost() = default;

  // The type of the file system that holds the open `descriptor`, as statfs
  // names it (f_type); 0 when the host cannot tell.
  virtual std::uint32_t fileSystemType(int descriptor) = 0;
  // A descriptor of what `path` names, a symbolic link followed, that opens
  // nothing: no FIFO waits and no device answers. -1 when there is none.
  virtual int openPlace(const std::string& path) = 0;
  virtual bool status(int descriptor, Status& status) = 0;
  // What `place` names, opened for reading through that place, so that
  // nothing else can stand in for it; -1 when the host refuses.
  virtual int openForReading(int place) = 0;
  // Whether the byte at `at` is in the host's cache, asked without waiting
  // for the disk: a host that cannot tell says no.
  virtual bool cached(int descriptor, std::uint64_t at) = 0;
  // One read of up to `length` bytes at `at`: the bytes read, 0 at the end,
  // -1 on a failure; an interrupted read is retried.
  virtual long long readAt(int descriptor, char* buffer, std::size_t length, std::uint64_t at) = 0;
  virtual void close(int descriptor) = 0;
};

ReadAheadHost& hostReadAhead();

class ReadAhead {
 public:
  // The size from which a file being read starts the thread: a smaller one
  // the host's own read-ahead takes whole at its first read.
  static constexpr std::uint64_t kLargeFile = std::uint64_t{1} << 20;
  // The window kept read ahead of the scan's reads, and the step by which it
  // moves. On listings dropped from the cache, 16 MiB in steps of 2 measured
  // as fast as 32 in steps of 4, and a tenth faster than 8 in steps of 1; a
  // window of 2 MiB was slower than 4.
  static constexpr std::uint64_t kWindow = std::uint64_t{16} << 20;
  static constexpr std::uint64_t kStep = std::uint64_t{2} << 20;

  // `host` must outlive the thread, which may outlive this object (below).
  explicit ReadAhead(std::uint64_t large_file = kLargeFile, ReadAheadHost& host = hostReadAhead());
  // Stops the thread. It waits for the thread's read in progress, but a
  // thread still held by the host after a while is left to end with the
  // process.
  ~ReadAhead();
  ReadAhead(const ReadAhead&) = delete;
  ReadAhead& operator=(const ReadAhead&) = delete;

  // The reads of `handle`, the regular file at `path` of `size` bytes, begin
  // at its start; the file before it is done with. A large file is read
  // ahead only when its file system is a local one.
  void opened(int handle, const std::string& path, std::uint64_t device, std::uint64_t inode,
              std::uint64_t size);
  // Inline: every read of every file passes here.
  void advanced(int handle, std::size_t count) {
    if (handle == handle_) track(count);
  }
  // Before the handle is closed.
  void closed(int handle);
  // The file at `path` is likely the next to be opened and read from its
  // start; only taken while the thread runs, and read ahead only when it is
  // a regular file on a local file system.
  void expect(const std::string& path);

  // Whether the thread runs: from the first large file on a local file
  // system opened on, unless the host refused it or gives the run fewer than
  // 64 descriptors, until it ends (with no memory for its work).
  bool running() const;
  // For tests: waits until the thread has taken up all it was told and has
  // read what its window holds, or it has ended; false when that takes
  // longer than `limit`.
  bool settle(std::chrono::milliseconds limit = std::chrono::minutes(1));
  // For tests: whether the thread found every signal held as it started.
  bool threadHeldEverySignal();

 private:
  struct Shared;
  void start();
  void track(std::size_t count);

  const std::uint64_t large_file_;
  ReadAheadHost& host_;
  // Of the main thread alone.
  int handle_ = -1;  // the large file being read, or none
  bool tried_ = false;

  // With the thread: what the main thread asks of it. The thread holds it
  // too, so that a thread left to the host never uses what is gone.
  std::shared_ptr<Shared> shared_;
  std::thread thread_;
};

}  // namespace voltally::platform
