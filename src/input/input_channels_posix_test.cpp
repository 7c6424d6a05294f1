/*
 * Runs InputChannels on the real POSIX file system, with a new fixture and folder for each test.
 * Helpers turn each outcome into a short string: "open", the text read in brackets, or E and the
 * error number. The tests cover which names open, reading and reopening, a file that grows while
 * it is read, and the mode of a terminal.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "input/input_channels.h"
#include "platform/file_system_posix.h"
#include "testing/channel_outcome.h"
#include "testing/pseudo_terminal.h"
#include "testing/temporary_folder.h"

namespace voltally {
namespace {

using testing::item;
using testing::line;
using testing::opening;

// The real host, in a fresh folder that is the working directory.
class DiskTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_.writeFile("VOLTALLY.CFG", "list.dat\r\nDIR2\r\n");
    folder_.writeFile("dir1.txt", "one\r\n");
    folder_.makeFolder("sub");
    ASSERT_EQ(::mkfifo(folder_.pathOf("fifo").c_str(), 0600), 0);
    // A link to itself never leads to a file, so the host gives up on the path.
    std::filesystem::create_symlink("loop", folder_.pathOf("loop"));
    // Has to come before any open, as the first one asks for the working directory and keeps the
    // answer.
    folder_.enter();
  }

  // Members are destroyed in reverse order: the channels close their handles while files_ still
  // exists, and the folder goes last.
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
    // Frees the number for the next row, which would otherwise get E55; after a refused open this
    // does nothing.
    channels_.close(1);
  }
}

TEST_F(DiskTest, ReadsRealFiles) {
  ASSERT_EQ(opening(channels_, "voltally.cfg", 1), "open");
  EXPECT_EQ(opening(channels_, "VOLTALLY.CFG", 1), "E55");
  EXPECT_EQ(item(channels_, 1), "[list.dat]");
  EXPECT_EQ(item(channels_, 1), "[DIR2]");
  EXPECT_EQ(item(channels_, 1), "E62");
  // The end of the data is raised again on a repeated read, and the channel stays open.
  EXPECT_EQ(item(channels_, 1), "E62");
  channels_.close(1);
  // A new open starts from the beginning again, so the first line comes back.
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
  // The last line has its terminator, so no empty line follows it.
  EXPECT_EQ(line(channels_, 1), "E62");
}

TEST_F(DiskTest, ATerminalIsRawWhileItsChannelIsOpen) {
  platform::PseudoTerminal terminal;
  const std::string name = "C:" + terminal.slavePath();  // "/" separates components as well
  ASSERT_EQ(opening(channels_, name, 1), "open");
  ASSERT_TRUE(terminal.isRaw());
  // Typed only once raw mode is confirmed, as a terminal treats input by the mode in force when it
  // arrives. The "c" stays unread, so the channel closes with input pending.
  terminal.type("ab\rc");
  EXPECT_EQ(line(channels_, 1), "[ab]");
  channels_.closeAll();
  EXPECT_TRUE(terminal.isCanonical());
}

}  // namespace
}  // namespace voltally
