#include "input/input_channels.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/file_system_posix.h"
#include "platform/memory_file_system.h"
#include "platform/pseudo_terminal.h"
#include "platform/temporary_folder.h"
#include "text/run_error.h"

namespace voltally {
namespace {

using platform::HostError;
using platform::MemoryFileSystem;

std::string failure(const RunError& error) { return "E" + std::to_string(error.number()); }

std::string opening(InputChannels& channels, std::string_view name, std::int16_t channel) {
  try {
    channels.openForReading(name, channel);
    return "open";
  } catch (const RunError& error) {
    return failure(error);
  }
}

std::string item(InputChannels& channels, std::int16_t channel) {
  try {
    return "[" + std::string(channels.readItem(channel)) + "]";
  } catch (const RunError& error) {
    return failure(error);
  }
}

std::string line(InputChannels& channels, std::int16_t channel) {
  try {
    return "[" + std::string(channels.readLine(channel)) + "]";
  } catch (const RunError& error) {
    return failure(error);
  }
}

std::string closing(InputChannels& channels, std::int16_t channel) {
  try {
    channels.close(channel);
    return "closed";
  } catch (const RunError& error) {
    return failure(error);
  }
}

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

// The real host, in a fresh folder that is the working directory.
class DiskTest : public testing::Test {
 protected:
  void SetUp() override {
    folder_.writeFile("VOLTALLY.CFG", "list.dat\r\nDIR2\r\n");
    folder_.writeFile("dir1.txt", "one\r\n");
    folder_.makeFolder("sub");
    folder_.makeFifo("fifo");
    std::filesystem::create_symlink("loop", folder_.pathOf("loop"));
    folder_.enter();
  }

  platform::TemporaryFolder folder_;
  platform::PosixFileSystem files_;
  InputChannels channels_{files_};
};

TEST_F(DiskTest, OpensAndRefusesLikeTheSystem) {
  struct Row {
    std::string_view name;
    std::int16_t channel;
    std::string_view expected;
  };
  // clang-format off
  const Row kRows[] = {
      // name                channel  outcome
      {"voltally.cfg",       1,       "open"},
      {"DIR1.TXT",           1,       "open"},
      {"C:\\DEV\\NULL",      1,       "open"},
      {"MISSING.TXT",        1,       "E53"},
      {"NOPE\\A.TXT",        1,       "E76"},
      {"VOLTALLY.CFG\\A",    1,       "E76"},
      {"SUB",                1,       "E75"},
      {"FIFO",               1,       "E75"},  // no writer: must not wait
      {"LOOP",               1,       "E64"},
      {"Z:\\A.TXT",          1,       "E53"},
      {"DIR1.TXT\\",          1,       "E53"},
      {"SUB\\",               1,       "E53"},
      {"",                   1,       "E52"},
      {"VOLTALLY.CFG",       0,       "E52"},
      {"VOLTALLY.CFG",       256,     "E52"},
  };
  // clang-format on
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(opening(channels_, row.name, row.channel), row.expected);
    channels_.close(1);
  }
}

TEST_F(DiskTest, ReadsRealFiles) {
  ASSERT_EQ(opening(channels_, "voltally.cfg", 1), "open");
  EXPECT_EQ(opening(channels_, "VOLTALLY.CFG", 1), "E55");
  EXPECT_EQ(item(channels_, 1), "[list.dat]");
  EXPECT_EQ(item(channels_, 1), "[DIR2]");
  EXPECT_EQ(item(channels_, 1), "E62");
  EXPECT_EQ(item(channels_, 1), "E62");
  channels_.close(1);
  ASSERT_EQ(opening(channels_, "VOLTALLY.CFG", 1), "open");
  EXPECT_EQ(line(channels_, 1), "[list.dat]");

  // A device: /dev/null is empty at once.
  ASSERT_EQ(opening(channels_, "\\dev\\null", 2), "open");
  EXPECT_EQ(line(channels_, 2), "E62");
  EXPECT_EQ(item(channels_, 2), "E62");
}

TEST_F(DiskTest, ReadsAGrowingFileAcrossItsBuffers) {
  std::string bytes;
  std::vector<std::string> lines;
  for (int i = 0; bytes.size() < 3000; ++i) {
    lines.push_back(
        std::string(static_cast<std::size_t>(i * 37 % 300), static_cast<char>('a' + i % 26)));
    bytes += lines.back() + (i % 3 == 0 ? "\r" : "\r\n");
  }
  folder_.writeFile("LONG.TXT", bytes.substr(0, 1000));
  ASSERT_EQ(opening(channels_, "long.txt", 1), "open");
  EXPECT_EQ(line(channels_, 1), "[" + lines[0] + "]");
  folder_.appendFile("LONG.TXT", bytes.substr(1000));  // the host writes on
  for (std::size_t i = 1; i < lines.size(); ++i) {
    SCOPED_TRACE(i);
    ASSERT_EQ(line(channels_, 1), "[" + lines[i] + "]");
  }
  EXPECT_EQ(line(channels_, 1), "E62");
}

TEST_F(DiskTest, ATerminalIsRawWhileItsChannelIsOpen) {
  platform::PseudoTerminal terminal;
  const std::string name = "C:" + terminal.slavePath();  // "/" separates components as well
  ASSERT_EQ(opening(channels_, name, 1), "open");
  ASSERT_TRUE(terminal.isRaw());
  terminal.type("ab\rc");
  EXPECT_EQ(line(channels_, 1), "[ab]");
  channels_.closeAll();
  EXPECT_TRUE(terminal.isCanonical());
}

}  // namespace
}  // namespace voltally
