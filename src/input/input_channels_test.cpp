#include "input/input_channels.h"

#include <gtest/gtest.h>

#include <string>

#include "testing/channel_outcome.h"
#include "testing/memory_file_system.h"
#include "text/run_error.h"

namespace voltally {
namespace {

using platform::HostError;
using platform::MemoryFileSystem;
using testing::closing;
using testing::item;
using testing::line;
using testing::opening;

// A board in memory: the working directory /pcb holds the configuration.
struct BoardFixture {
  BoardFixture() {
    files.addFile("/pcb/VOLTALLY.CFG", "a,b\r\nc\r\n");
    files.setWorkingDirectory("/pcb");
  }

  MemoryFileSystem files;
  InputChannels channels{files};
};

TEST(InputChannelsTest, ChannelNumbersOneTo255) {
  BoardFixture board;
  InputChannels& channels = board.channels;
  EXPECT_EQ(opening(channels, "VOLTALLY.CFG", 0), "E52");
  EXPECT_EQ(opening(channels, "VOLTALLY.CFG", 256), "E52");
  EXPECT_EQ(opening(channels, "VOLTALLY.CFG", -1), "E52");
  EXPECT_EQ(board.files.openHandles(), 0u);
  EXPECT_EQ(item(channels, 0), "E52");
  EXPECT_EQ(line(channels, 256), "E52");
  EXPECT_EQ(item(channels, 1), "E52");  // free

  // The same file under two numbers, read independently.
  EXPECT_EQ(opening(channels, "voltally.cfg", 1), "open");
  EXPECT_EQ(opening(channels, "VOLTALLY.CFG", 255), "open");
  EXPECT_EQ(item(channels, 1), "[a]");
  EXPECT_EQ(line(channels, 255), "[a,b]");
  EXPECT_EQ(item(channels, 1), "[b]");

  // 55 leaves the open channel as it was.
  EXPECT_EQ(opening(channels, "VOLTALLY.CFG", 1), "E55");
  EXPECT_EQ(item(channels, 1), "[c]");
  EXPECT_EQ(item(channels, 1), "E62");
  EXPECT_EQ(opening(channels, "VOLTALLY.CFG", 1), "E55");
  EXPECT_EQ(item(channels, 1), "E62");

  // Closing a free number does nothing; a closed number opens again at once.
  EXPECT_EQ(closing(channels, 2), "closed");
  EXPECT_EQ(closing(channels, 0), "closed");
  EXPECT_EQ(closing(channels, 1), "closed");
  EXPECT_EQ(closing(channels, 1), "closed");
  EXPECT_EQ(item(channels, 1), "E52");
  EXPECT_EQ(opening(channels, "VOLTALLY.CFG", 1), "open");
  EXPECT_EQ(item(channels, 1), "[a]");

  channels.closeAll();
  EXPECT_EQ(board.files.openHandles(), 0u);
  EXPECT_EQ(item(channels, 1), "E52");
  EXPECT_EQ(line(channels, 255), "E52");
}

TEST(InputChannelsTest, TheNameIsResolvedBeforeTheNumberIsChecked) {
  BoardFixture board;
  EXPECT_EQ(opening(board.channels, "A*", 300), "E64");
  EXPECT_EQ(opening(board.channels, "F:X", 0), "E68");
  EXPECT_EQ(opening(board.channels, "MISSING", 0), "E52");
  EXPECT_EQ(opening(board.channels, "", 0), "E52");
  ASSERT_EQ(opening(board.channels, "VOLTALLY.CFG", 1), "open");
  EXPECT_EQ(opening(board.channels, "MISSING", 1), "E55");
  EXPECT_EQ(opening(board.channels, "VOLTALLY.CFG\\", 1), "E55");
  EXPECT_EQ(opening(board.channels, "A*.CFG\\", 0), "E52");
}

TEST(InputChannelsTest, RefusedOpensLeaveTheNumberFree) {
  BoardFixture board;
  MemoryFileSystem& files = board.files;
  files.addFolder("/pcb/sub");
  files.addFifo("/pcb/fifo");
  // clang-format off
  const std::pair<const char*, HostError> kInjected[] = {
      // path             refusal of the open
      {"/pcb/denied",     HostError::kAccessDenied},
      {"/pcb/locked",     HostError::kLocked},
      {"/pcb/nohandle",   HostError::kNoHandle},
      {"/pcb/toolong",    HostError::kBadName},
      {"/pcb/broken",     HostError::kFailure},
  };
  // clang-format on
  for (const auto& [path, error] : kInjected) {
    files.addFile(path, "");
    files.failOpen(path, error);
  }

  struct Row {
    std::string_view name;
    std::string_view expected;
  };
  // clang-format off
  const Row kRows[] = {
      // name                 outcome
      {"MISSING.TXT",         "E53"},
      {"NOPE\\A.TXT",         "E76"},
      {"VOLTALLY.CFG\\A",     "E76"},
      {"SUB",                 "E75"},
      {"FIFO",                "E75"},
      {"DENIED",              "E75"},
      {"LOCKED",              "E70"},
      {"NOHANDLE",            "E53"},
      {"TOOLONG",             "E64"},
      {"BROKEN",              "E53"},
      {"F:\\A",               "E53"},
      {"VOLTALLY.CFG\\",       "E53"},  // the name of a folder, not of the file
      {"SUB/",                "E53"},
      {"NOPE\\",               "E53"},
      {"F:A",                 "E68"},
      {"A.B.C",               "E64"},
      {"*.CFG",               "E64"},
      {"",                    "E52"},
      {"SCRN:",               "E54"},
      {"cons:",               "E54"},
      {"LPT1:",               "E54"},
      {"LPT2:",               "E54"},
      {"LPT3:",               "E54"},
      {"COM1:",               "E68"},
      {"COM2:9600,N,8,1",     "E68"},
      {"PIPE:",               "E68"},
      {"KYBD:",               "E68"},  // no controlling terminal
  };
  // clang-format on
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(opening(board.channels, row.name, 1), row.expected);
    EXPECT_EQ(board.files.openHandles(), 0u);
    EXPECT_EQ(item(board.channels, 1), "E52");
  }
  EXPECT_EQ(opening(board.channels, "VOLTALLY.CFG", 1), "open");
}

// A run asks for the working directory once and lists a folder only for a
// name that is not there as it stands, once.
TEST(InputChannelsTest, WhatTheHostIsAskedOnceARun) {
  BoardFixture board;
  MemoryFileSystem& files = board.files;
  files.addFile("/pcb/dir1", "1\r\n");
  files.addFile("/pcb/Dir2", "2\r\n");
  files.addFile("/pcb/DIR3", "3\r\n");
  files.addFile("/board/files/dir4", "4\r\n");
  files.addFile("/board/files/dir5", "5\r\n");
  struct Row {
    std::string_view name;
    std::string_view first_line;
    std::size_t pcb_listings;  // then, of /pcb
  };
  // clang-format off
  const Row kRows[] = {
      // name                    outcome  listings of /pcb
      {"VOLTALLY.CFG",           "[a,b]", 0},
      {"DIR3",                   "[3]",   0},
      {"DIR1",                   "[1]",   1},
      {"DIR2",                   "[2]",   1},
      {"MISSING",                "E53",   1},
      {"C:\\PCB\\DIR3",           "[3]",   1},
      {"\\BOARD\\FILES\\DIR4",     "[4]",   1},
      {"\\BOARD\\FILES\\DIR5",     "[5]",   1},
  };
  // clang-format on
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    const std::string opened = opening(board.channels, row.name, 1);
    EXPECT_EQ(opened == "open" ? line(board.channels, 1) : opened, row.first_line);
    EXPECT_EQ(files.listings("/pcb"), row.pcb_listings);
    board.channels.close(1);
  }
  EXPECT_EQ(files.listings("/"), 1u);  // for "PCB" and "BOARD"
  EXPECT_EQ(files.listings("/board"), 1u);
  EXPECT_EQ(files.listings("/board/files"), 1u);
  EXPECT_EQ(files.workingDirectoryQueries(), 1u);
}

// A hint gives the path that an open tries first, and only where no folder
// must be listed to know it; it raises nothing and asks the host nothing.
TEST(InputChannelsTest, AHintNamesThePathAnOpenTriesFirst) {
  BoardFixture board;
  MemoryFileSystem& files = board.files;
  files.addFile("/pcb/dir1", "1\r\n");
  files.addFile("/pcb/sub/DIR2", "2\r\n");
  EXPECT_EQ(opening(board.channels, "VOLTALLY.CFG", 1), "open");
  board.channels.close(1);
  struct Row {
    std::string_view name;
    std::string_view hint;  // "" for none
  };
  // clang-format off
  const Row kRows[] = {
      // name                     hint
      {"DIR1",                    "/pcb/DIR1"},  // as it stands: the open tries that first
      {"dir3",                    "/pcb/DIR3"},
      {"SUB\\DIR2",               ""},           // a folder to look up
      {"\\BOARD\\DIR4",           ""},
      {"Q:DIR1",                  ""},           // no such drive
      {"SUB\\",                   ""},           // a folder
      {"KYBD:",                   ""},
      {"A*B",                     ""},           // a name that raises
  };
  // clang-format on
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    const std::size_t before = files.expectedReads().size();
    board.channels.expect(row.name);
    const std::vector<std::string>& hints = files.expectedReads();
    EXPECT_EQ(hints.size() == before ? "" : hints.back(), row.hint);
  }
  EXPECT_EQ(files.listings("/pcb"), 0u);
  EXPECT_EQ(files.listings("/"), 0u);
  EXPECT_EQ(files.openHandles(), 0u);
  // Once the folder is listed, the open takes the entry it found there.
  EXPECT_EQ(opening(board.channels, "DIR1", 1), "open");
  board.channels.close(1);
  board.channels.expect("DIR1");
  EXPECT_EQ(files.expectedReads().back(), "/pcb/dir1");
  EXPECT_EQ(files.listings("/pcb"), 1u);
}

TEST(InputChannelsTest, ACloseFailureFreesTheNumber) {
  BoardFixture board;
  // clang-format off
  const std::pair<HostError, std::string_view> kRows[] = {
      {HostError::kFailure, "E75"},
      {HostError::kLocked, "E70"},
  };
  // clang-format on
  for (const auto& [error, expected] : kRows) {
    SCOPED_TRACE(expected);
    ASSERT_EQ(opening(board.channels, "VOLTALLY.CFG", 1), "open");
    board.files.failClose("/pcb/VOLTALLY.CFG", error);
    EXPECT_EQ(closing(board.channels, 1), expected);
    EXPECT_EQ(board.files.openHandles(), 0u);
    EXPECT_EQ(item(board.channels, 1), "E52");
    board.files.failClose("/pcb/VOLTALLY.CFG", HostError::kNone);
  }
}

TEST(InputChannelsTest, TheKeyboardIsReadRawUntilItsChannelCloses) {
  BoardFixture board;
  MemoryFileSystem& files = board.files;
  files.addDevice(MemoryFileSystem::kKeyboardPath, "ab\rc\x1a", true);

  ASSERT_EQ(opening(board.channels, "kybd:", 1), "open");
  EXPECT_TRUE(files.inRawMode(MemoryFileSystem::kKeyboardPath));
  EXPECT_EQ(line(board.channels, 1), "[ab]");
  EXPECT_EQ(line(board.channels, 1), "[c\x1a]");  // Ctrl-Z is a key like any other
  EXPECT_EQ(line(board.channels, 1), "E62");
  EXPECT_EQ(files.readRequests(MemoryFileSystem::kKeyboardPath), std::vector<std::size_t>(6, 1));
  EXPECT_EQ(closing(board.channels, 1), "closed");
  EXPECT_FALSE(files.inRawMode(MemoryFileSystem::kKeyboardPath));

  // A terminal named by its path is one too; the end of the run restores it.
  ASSERT_EQ(opening(board.channels, "\\DEV\\TTY", 7), "open");
  EXPECT_TRUE(files.inRawMode(MemoryFileSystem::kKeyboardPath));
  board.channels.closeAll();
  EXPECT_FALSE(files.inRawMode(MemoryFileSystem::kKeyboardPath));
  {
    InputChannels run(files);
    ASSERT_EQ(opening(run, "KYBD:", 1), "open");
  }
  EXPECT_FALSE(files.inRawMode(MemoryFileSystem::kKeyboardPath));
  EXPECT_EQ(files.openHandles(), 0u);

  files.failRawMode(MemoryFileSystem::kKeyboardPath, HostError::kFailure);
  EXPECT_EQ(opening(board.channels, "KYBD:", 1), "E57");
  EXPECT_EQ(files.openHandles(), 0u);
  EXPECT_EQ(item(board.channels, 1), "E52");
}

TEST(InputChannelsTest, OtherDevicesAreNotPutInRawMode) {
  BoardFixture board;
  board.files.addDevice("/dev/aux",
                        "a\x1a"
                        "b",
                        false);
  ASSERT_EQ(opening(board.channels, "C:\\DEV\\AUX", 1), "open");
  EXPECT_FALSE(board.files.inRawMode("/dev/aux"));
  EXPECT_EQ(line(board.channels, 1),
            "[a\x1a"
            "b]");
}

}  // namespace
}  // namespace voltally
