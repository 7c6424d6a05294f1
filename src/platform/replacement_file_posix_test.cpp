#include "platform/replacement_file_posix.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "testing/temporary_folder.h"

namespace voltally::platform {
namespace {

namespace fs = std::filesystem;

std::string contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::string> entries(const std::string& folder) {
  std::vector<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

mode_t modeOf(const std::string& path) {
  struct stat status {};
  EXPECT_EQ(::stat(path.c_str(), &status), 0) << path;
  return status.st_mode & 07777;
}

std::unique_ptr<PosixReplacementFile> make(const std::string& target) {
  std::string reason;
  std::unique_ptr<PosixReplacementFile> file = PosixReplacementFile::make(target, reason);
  EXPECT_NE(file, nullptr) << reason;
  return file;
}

void write(ReplacementFile& file, std::string_view bytes) {
  ASSERT_EQ(file.output().writeBytes(bytes).kind, WriteOutcome::Kind::kWritten);
}

TEST(PosixReplacementFileTest, CommitPutsTheNewBytesInPlaceAndKeepsTheMode) {
  TemporaryFolder folder;
  folder.writeFile("STATS.TXT", "yesterday");
  const std::string target = folder.pathOf("STATS.TXT");
  ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
  std::unique_ptr<PosixReplacementFile> file = make(target);
  ASSERT_NE(file, nullptr);
  EXPECT_FALSE(file->output().isConsole());
  write(*file, "today\r\n");
  // Until the commit a reader sees yesterday's.
  EXPECT_EQ(contents(target), "yesterday");
  EXPECT_EQ(file->commit(), "");
  EXPECT_EQ(contents(target), "today\r\n");
  EXPECT_EQ(modeOf(target), 0640u);
  EXPECT_EQ(entries(folder.path()), std::vector<std::string>{"STATS.TXT"});
}

TEST(PosixReplacementFileTest, ANewTargetIsReadableByAllLessTheUmask) {
  struct Row {
    mode_t umask;
    mode_t mode;
  };
  const Row kRows[] = {{022, 0644}, {077, 0600}, {0, 0644}};
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.umask);
    TemporaryFolder folder;
    const mode_t before = ::umask(row.umask);
    std::unique_ptr<PosixReplacementFile> file = make(folder.pathOf("STATS.TXT"));
    ::umask(before);
    ASSERT_NE(file, nullptr);
    write(*file, "new");
    EXPECT_EQ(file->commit(), "");
    EXPECT_EQ(modeOf(folder.pathOf("STATS.TXT")), row.mode);
  }
}

TEST(PosixReplacementFileTest, DiscardingLeavesTheTargetAsItWas) {
  struct Row {
    const char* name;
    bool discard;  // or end without a commit, or have a signal's handler remove it
    bool by_signal;
  };
  const Row kRows[] = {{"discard", true, false},
                       {"destroyed without a commit", false, false},
                       {"an ending signal", false, true}};
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    TemporaryFolder folder;
    folder.writeFile("STATS.TXT", "yesterday");
    {
      std::unique_ptr<PosixReplacementFile> file = make(folder.pathOf("STATS.TXT"));
      ASSERT_NE(file, nullptr);
      write(*file, "half a rep");
      EXPECT_EQ(entries(folder.path()).size(), 2u);
      if (row.by_signal) {
        removeUnfinishedReplacement();
        EXPECT_EQ(entries(folder.path()), std::vector<std::string>{"STATS.TXT"});
      }
      if (row.discard) file->discard();
    }
    EXPECT_EQ(contents(folder.pathOf("STATS.TXT")), "yesterday");
    EXPECT_EQ(entries(folder.path()), std::vector<std::string>{"STATS.TXT"});
  }
}

TEST(PosixReplacementFileTest, ALinkStaysAndTheFileItLeadsToIsReplaced) {
  TemporaryFolder folder;
  folder.writeFile("display/STATS.TXT", "yesterday");
  folder.makeFolder("board");
  fs::create_symlink(folder.pathOf("display/STATS.TXT"), folder.pathOf("board/STATS.TXT"));
  std::unique_ptr<PosixReplacementFile> file = make(folder.pathOf("board/STATS.TXT"));
  ASSERT_NE(file, nullptr);
  write(*file, "today");
  EXPECT_EQ(file->commit(), "");
  EXPECT_TRUE(fs::is_symlink(folder.pathOf("board/STATS.TXT")));
  EXPECT_EQ(contents(folder.pathOf("display/STATS.TXT")), "today");
  EXPECT_EQ(entries(folder.pathOf("display")), std::vector<std::string>{"STATS.TXT"});
}

TEST(PosixReplacementFileTest, TargetsThatNoReportMayReplace) {
  TemporaryFolder folder;
  folder.makeFolder("STATS");
  struct Row {
    std::string target;
    std::string reason;
  };
  const Row kRows[] = {
      {folder.pathOf("STATS"), "it is a folder"},
      {"/dev/null",
       "it is not a regular file, which a report could replace (redirect to it instead)"},
      {folder.pathOf("missing/STATS.TXT"),
       "no new file can be made in " + folder.pathOf("missing") + ": No such file or directory"},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.target);
    std::string reason;
    EXPECT_EQ(PosixReplacementFile::make(row.target, reason), nullptr);
    EXPECT_EQ(reason, row.reason);
  }
  EXPECT_EQ(entries(folder.path()), std::vector<std::string>{"STATS"});
}

}  // namespace
}  // namespace voltally::platform
