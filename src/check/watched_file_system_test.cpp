/*
 * A WatchedFileSystem is put over an in-memory host and checked from both sides: by the records it
 * keeps of opens and reads, and by what the host says was asked of it. The first test covers which
 * paths are opened and which refused. The second drives whole files through readAll, in reads
 * small enough to split the data around a Ctrl-Z.
 */
#include "check/watched_file_system.h"

#include <gtest/gtest.h>

#include <string>

#include "testing/memory_file_system.h"

namespace voltally::check {
namespace {

using platform::HostError;
using platform::MemoryFileSystem;

TEST(WatchedFileSystemTest, OpensOnlyRegularFilesAndNeverTheKeyboard) {
  MemoryFileSystem host;
  host.addFile("/DIR1", "A.ZIP\r\n");
  host.addDevice("/COM", "ATZ\r\n", false);
  host.addDevice(MemoryFileSystem::kKeyboardPath, "keys", true);
  host.addFolder("/SUB");
  host.addFifo("/FIFO");
  WatchedFileSystem files(host);
  struct Row {
    const char* path;
    HostError error;
  };
  // The host's own errors for a missing file or folder must come through unchanged, apart from
  // kNotAFile for what exists but is no regular file.
  const Row kRows[] = {
      {"/DIR1", HostError::kNone},
      {"/COM", HostError::kNotAFile},
      {"/dev/tty", HostError::kNotAFile},
      {"/SUB", HostError::kNotAFile},
      {"/FIFO", HostError::kNotAFile},
      {"/NONE", HostError::kFileNotFound},
      {"/NO/NONE", HostError::kFolderNotFound},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.path);
    const platform::OpenedFile opened = files.openReadOnly(row.path);
    EXPECT_EQ(opened.error, row.error);
    // Each open starts the Opening record anew, so it is examined before the next row opens
    // something else.
    EXPECT_EQ(files.opening().host_path, row.path);
    EXPECT_EQ(files.opening().opened, row.error == HostError::kNone);
    // Only a successful open gives a handle to close; one left open would fail the count of open
    // handles at the end.
    if (opened.error == HostError::kNone) files.close(opened.handle);
  }
  EXPECT_EQ(files.openKeyboard().error, HostError::kNoDevice);
  EXPECT_TRUE(files.opening().keyboard);
  // The handle does not matter: enterRawMode refuses whatever it is given, without asking the
  // host.
  EXPECT_NE(files.enterRawMode(3), HostError::kNone);
  // Nothing of the devices was asked for, and nothing is left open.
  EXPECT_TRUE(host.readRequests("/COM").empty());
  EXPECT_TRUE(host.readRequests(MemoryFileSystem::kKeyboardPath).empty());
  EXPECT_FALSE(host.inRawMode(MemoryFileSystem::kKeyboardPath));
  EXPECT_EQ(host.openHandles(), 0u);
}

// Reads `path` through the watcher to its end, `largest` bytes a read.
WatchedFileSystem::Reading readAll(MemoryFileSystem& host, const std::string& path,
                                   std::size_t largest, std::size_t kept) {
  // The host gives at most `largest` bytes a read, however much room the buffer has, which is how
  // a row puts a Ctrl-Z and its neighbours into different reads.
  host.limitReads(path, largest);
  WatchedFileSystem files(host);
  // The limit starts at 0 and would keep nothing. An open clears the kept bytes but not the limit,
  // so it can be set first.
  files.keepBytes(kept);
  const platform::OpenedFile opened = files.openReadOnly(path);
  char buffer[64];
  while (files.read(opened.handle, buffer, sizeof buffer).count > 0) {
  }
  files.close(opened.handle);
  // The record outlasts the close, and is returned as a copy because `files` ends with this
  // function.
  return files.reading();
}

TEST(WatchedFileSystemTest, TellsWhereTheFirstCtrlZLiesAndWhatFollowsIt) {
  struct Row {
    std::string bytes;
    std::size_t largest;  // bytes a read
    long ctrl_z_at;       // -1 for none
    int before;
    bool data_after;
  };
  // In "A.Z\x1aIP" the first read of 3 brings "A.Z", so the Ctrl-Z opens the second: its place is
  // 3 + 0, and the 'Z' before it must be remembered from the first. The padded row gives its
  // length, 12, because its last byte is a NUL. Literals are split after \x1a where the next
  // letter, A or B, would be taken as another hex digit.
  const Row kRows[] = {
      {"A.ZIP\r\nB.ZIP\r\n", 64, -1, -1, false},
      {"A.ZIP\r\n\x1a", 64, 7, '\n', false},
      {std::string("A.ZIP\r\n\x1a\x1a\r\n\0", 12), 3, 7, '\n', false},  // padding after it
      {"A.ZIP\r\n\x1a"
       "B.ZIP\r\n",
       64, 7, '\n', true},
      {"A.Z\x1aIP\r\n", 3, 3, 'Z', true},  // across two reads
      {"\x1a"
       "A",
       1, 0, -1, true},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.bytes);
    MemoryFileSystem host;
    host.addFile("/DIR1", row.bytes);
    const WatchedFileSystem::Reading reading = readAll(host, "/DIR1", row.largest, 4);
    // Bytes after the Ctrl-Z count as delivered too, so the total is the whole file.
    EXPECT_EQ(reading.delivered, row.bytes.size());
    // With reads of 3 the four kept bytes are 3 from the first read and 1 from the second.
    EXPECT_EQ(reading.kept, row.bytes.substr(0, 4));
    // This has to stop the test on a mismatch, since the place is dereferenced below.
    ASSERT_EQ(reading.ctrl_z_at.has_value(), row.ctrl_z_at >= 0);
    if (row.ctrl_z_at < 0) continue;
    EXPECT_EQ(*reading.ctrl_z_at, static_cast<std::uint64_t>(row.ctrl_z_at));
    EXPECT_EQ(reading.before_ctrl_z, row.before);
    EXPECT_EQ(reading.data_after_ctrl_z, row.data_after);
  }
}

}  // namespace
}  // namespace voltally::check
