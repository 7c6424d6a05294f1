#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <string>

#include "input/input_channels.h"
#include "platform/file_system_win32.h"
#include "platform/wide_text_win32.h"
#include "testing/channel_outcome.h"
#include "testing/temporary_folder.h"

namespace voltally {
namespace {

using testing::line;
using testing::opening;

// A drive letter that the host does not have.
std::string missingDrive(platform::FileSystem& files) {
  const std::string drives = files.hostDrives();
  for (char letter = 'Z'; letter >= 'D'; --letter) {
    if (drives.find(letter) == std::string::npos) return std::string{letter, ':'};
  }
  return "";
}

// The last name of the 8.3 alias that the host made for a long name, or the
// long name where it makes none.
std::string aliasOf(const std::string& path) {
  wchar_t alias[MAX_PATH];
  const DWORD length = ::GetShortPathNameW(platform::apiPath(path).c_str(), alias, MAX_PATH);
  const std::wstring_view whole(alias, length > 0 && length < MAX_PATH ? length : 0);
  const std::optional<std::string> name =
      platform::codePage437FromWide(whole.substr(whole.find_last_of(L'\\') + 1));
  return name ? *name : "";
}

// The real Windows host, in a fresh folder that is the working directory.
class Win32DiskTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_.writeFile("VOLTALLY.CFG", "list.dat\r\nDIR2\r\n");
    folder_.writeFile("dir1.txt", "one\r\n");
    folder_.writeFile("long-name.text", "");
    folder_.makeFolder("sub");
    locked_ = ::CreateFileW(platform::apiPath(folder_.pathOf("LOCKED.TXT")).c_str(), GENERIC_WRITE,
                            0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    folder_.enter();
  }
  void TearDown() override { ::CloseHandle(locked_); }

  platform::TemporaryFolder folder_;
  platform::Win32FileSystem files_;
  InputChannels channels_{files_};
  HANDLE locked_ = INVALID_HANDLE_VALUE;
};

TEST_F(Win32DiskTest, OpensAndRefusesAsOnOtherHosts) {
  const std::string no_drive = missingDrive(files_);
  ASSERT_FALSE(no_drive.empty());
  const std::string alias = aliasOf(folder_.pathOf("long-name.text"));
  struct Row {
    std::string name;
    std::string_view expected;
  };
  // clang-format off
  const Row kRows[] = {
      // name                  outcome
      {"voltally.cfg",         "open"},
      {"DIR1.TXT",             "open"},
      {"MISSING.TXT",          "E53"},
      {"NOPE\\A.TXT",          "E76"},
      {"VOLTALLY.CFG\\A",      "E76"},
      {"SUB",                  "E75"},
      {"LOCKED.TXT",           "E70"},  // another program holds it unshared
      {"CON",                  "E53"},  // a name, not the console
      {alias,                  "E53"},  // no 8.3 alias of a long name
      {no_drive + "\\A.TXT",   "E53"},
      {"DIR1.TXT\\",           "E53"},
  };
  // clang-format on
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(opening(channels_, row.name, 1), row.expected);
    channels_.close(1);
  }
}

TEST_F(Win32DiskTest, ReadsRealFilesOnTheirDrive) {
  const std::string drive = files_.workingDirectory()->substr(0, 2);
  ASSERT_EQ(opening(channels_, drive + "SUB\\..\\VOLTALLY.CFG", 1), "open");
  EXPECT_EQ(line(channels_, 1), "[list.dat]");
  EXPECT_EQ(line(channels_, 1), "[DIR2]");
  EXPECT_EQ(line(channels_, 1), "E62");
}

// Started on another drive, a name such as "C:DIR1.TXT" continues the folder
// that the command prompt left as that drive's current one (its "=C:").
TEST(Win32DriveTest, ADriveRelativeNameContinuesThatDrivesCurrentFolder) {
  platform::TemporaryFolder folder;
  folder.writeFile("board/DIR1.TXT", "one\r\n");
  folder.enter();  // given back at the end, wherever the test went
  platform::Win32FileSystem files;
  const char board_drive = folder.path()[0];
  bool elsewhere = false;
  for (const char letter : files.hostDrives()) {
    const wchar_t root[] = {static_cast<wchar_t>(letter), L':', L'\\', L'\0'};
    if (letter != board_drive && ::SetCurrentDirectoryW(root)) {
      elsewhere = true;
      break;
    }
  }
  if (!elsewhere) GTEST_SKIP() << "no other drive to start on";
  std::wstring board = platform::wideFromCodePage437(folder.pathOf("board"));
  std::replace(board.begin(), board.end(), L'/', L'\\');
  const wchar_t variable[] = {L'=', static_cast<wchar_t>(board_drive), L':', L'\0'};
  ASSERT_TRUE(::SetEnvironmentVariableW(variable, board.c_str()));

  InputChannels channels(files);
  const std::string drive{board_drive, ':'};
  EXPECT_EQ(opening(channels, drive + "DIR1.TXT", 1), "open");
  EXPECT_EQ(line(channels, 1), "[one]");
  channels.close(1);
  EXPECT_EQ(opening(channels, drive + "..\\BOARD\\DIR1.TXT", 1), "open");
  channels.close(1);
  EXPECT_EQ(opening(channels, drive + "\\DIR1.TXT", 1), "E53");  // from the root, as written
  ::SetEnvironmentVariableW(variable, nullptr);
}

}  // namespace
}  // namespace voltally
