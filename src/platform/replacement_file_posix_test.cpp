/*
 * Runs PosixReplacementFile on files in temporary folders and judges it by what is left there: the
 * target's bytes, mode and owner, and a listing that shows any leftover new file. The mkostemp and
 * rename defined here call the C library's and then, when g_signal_after names them, raise
 * SIGTERM, so a signal lands exactly between the system call and the step after it. Whether it is
 * then handled, still pending or lost shows whether make() and commit() hold the ending signals
 * over the right steps. Signal mask, handler and umask belong to the process and outlive a test,
 * so they are put back after use.
 */
#include "platform/replacement_file_posix.h"

#include <dlfcn.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/interrupts_posix.h"
#include "testing/temporary_folder.h"

namespace {

// The system call after which the test's process is sent SIGTERM, as a
// signal that comes while the call runs is taken as it returns.
enum class SignalAfter { kNothing, kMakingTheFile, kRenaming };
// Set just before the call under test and back to kNothing after it; while it is left set, each
// later call of that function raises SIGTERM too.
volatile SignalAfter g_signal_after = SignalAfter::kNothing;

template <typename Function>
Function theSystems(const char* name) {
  return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

}  // namespace

// They stand in for the C library's own in this program, and do just what
// those do but for the signal.
extern "C" int mkostemp(char* pattern, int flags) {
  static const auto kReal = theSystems<int (*)(char*, int)>("mkostemp");
  const int fd = kReal(pattern, flags);
  // Raised even when the real call failed. make() has the ending signals held here, so the signal
  // only becomes pending and is taken at release().
  if (g_signal_after == SignalAfter::kMakingTheFile) ::raise(SIGTERM);
  return fd;
}

// Declared noexcept because the C library's header declares rename so, and C++ wants both
// declarations to agree.
extern "C" int rename(const char* from, const char* to) noexcept {
  static const auto kReal = theSystems<int (*)(const char*, const char*)>("rename");
  const int result = kReal(from, to);
  if (g_signal_after == SignalAfter::kRenaming) ::raise(SIGTERM);
  return result;
}

namespace voltally::platform {
namespace {

namespace fs = std::filesystem;

// A file that cannot be opened reads as "", the same as an empty one.
std::string contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Hidden names are listed too, so an unfinished ".STATS.TXT." file shows up. Sorted, as a
// directory is read in no set order.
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

// EXPECT rather than ASSERT, which cannot be used in a function that returns a value; a caller
// must check for null itself before it uses the file.
std::unique_ptr<PosixReplacementFile> make(const std::string& target) {
  std::string reason;
  std::unique_ptr<PosixReplacementFile> file = PosixReplacementFile::make(target, reason);
  EXPECT_NE(file, nullptr) << reason;
  return file;
}

// A failed ASSERT here leaves only this helper; the test that called it goes on.
void write(ReplacementFile& file, std::string_view bytes) {
  ASSERT_EQ(file.output().writeBytes(bytes).kind, WriteOutcome::Kind::kWritten);
}

// True for a signal that was raised while held and has not been taken; one whose handler has run
// is no longer pending.
bool isPending(int signal_number) {
  sigset_t pending;
  sigemptyset(&pending);
  EXPECT_EQ(::sigpending(&pending), 0);
  return sigismember(&pending, signal_number) == 1;
}

// A commit leaves the ending signals held for the rest of the process, so
// each test gives back the signal mask it found, with none of them pending.
class PosixReplacementFileTest : public ::testing::Test {
 protected:
  PosixReplacementFileTest() { ::pthread_sigmask(SIG_BLOCK, nullptr, &mask_before_); }
  // Runs after the derived fixture has put the old SIGTERM handler back, so a signal still pending
  // must be drained before the mask is restored, or it could end the test program.
  ~PosixReplacementFileTest() override { giveBackTheSignalMask(); }

  // Any pending ending signal taken without its handler, as a commit leaves
  // them held.
  void giveBackTheSignalMask() {
    // Blocked first, so that none is delivered to a handler while they are being drained.
    const sigset_t ending = endingSignals();
    ::pthread_sigmask(SIG_BLOCK, &ending, nullptr);
    // A zero timeout makes sigtimedwait poll: it returns the number of a pending signal, or -1
    // when there is none, which ends the loop.
    const timespec now{};
    while (::sigtimedwait(&ending, nullptr, &now) > 0) {
    }
    ::pthread_sigmask(SIG_SETMASK, &mask_before_, nullptr);
  }

 private:
  sigset_t mask_before_;
};

// SIGTERM handled as the run's own handler does, but for ending the process:
// the new file not yet committed removed, and the signal counted.
class EndingSignalTest : public PosixReplacementFileTest {
 protected:
  EndingSignalTest() {
    taken_ = 0;
    struct sigaction counting {};
    // A handler is a plain function pointer, so the lambda can capture nothing; that is why the
    // counter is static, and why each test starts it at zero.
    counting.sa_handler = [](int) {
      removeUnfinishedReplacement();
      taken_ = taken_ + 1;
    };
    sigemptyset(&counting.sa_mask);
    ::sigaction(SIGTERM, &counting, &before_);
  }
  ~EndingSignalTest() override {
    // Also covers a test that a failed ASSERT left before it could reset this.
    g_signal_after = SignalAfter::kNothing;
    ::sigaction(SIGTERM, &before_, nullptr);
  }

  static inline volatile sig_atomic_t taken_ = 0;

 private:
  struct sigaction before_ {};
};

TEST_F(EndingSignalTest, OneThatComesWhileTheFileIsMadeRemovesIt) {
  TemporaryFolder folder;
  folder.writeFile("STATS.TXT", "yesterday");
  {
    g_signal_after = SignalAfter::kMakingTheFile;
    std::unique_ptr<PosixReplacementFile> file = make(folder.pathOf("STATS.TXT"));
    g_signal_after = SignalAfter::kNothing;
    ASSERT_NE(file, nullptr);
    // The signal waited until adopt() had armed the name, and release() then ran the handler,
    // which removed the file. Were it not held, the handler would find nothing armed and the new
    // file would stay. make() still returns an object, as its later fchown and fchmod work on the
    // open descriptor, not on the name.
    EXPECT_EQ(taken_, 1);
    EXPECT_EQ(entries(folder.path()), std::vector<std::string>{"STATS.TXT"});
  }
  EXPECT_EQ(contents(folder.pathOf("STATS.TXT")), "yesterday");
}

// Once the new file is in place the run is done: a signal then lets it end
// as the commit says. One that comes while the commit fails ends it.
TEST_F(EndingSignalTest, OneThatComesOnceTheFileIsInPlaceLetsTheRunEnd) {
  struct Row {
    const char* name;
    bool replaced;  // or the target becomes a folder, which no rename replaces
  };
  const Row kRows[] = {{"replaced", true}, {"not replaced", false}};
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    TemporaryFolder folder;
    folder.writeFile("STATS.TXT", "yesterday");
    const std::string target = folder.pathOf("STATS.TXT");
    std::unique_ptr<PosixReplacementFile> file = make(target);
    ASSERT_NE(file, nullptr);
    write(*file, "today");
    // Done after make() has accepted the target as a regular file, so that the rename inside
    // commit() is the step that fails.
    if (!row.replaced) {
      fs::remove(target);
      folder.writeFile("STATS.TXT/KEPT", "");
    }
    taken_ = 0;
    g_signal_after = SignalAfter::kRenaming;
    const std::string failure = file->commit();
    g_signal_after = SignalAfter::kNothing;
    EXPECT_EQ(failure.empty(), row.replaced) << failure;
    // After a successful rename commit() never releases the signals, so SIGTERM stays pending and
    // taken_ is 0. After a failed one it removes the new file, disarms and releases, so the
    // handler runs once.
    EXPECT_EQ(taken_, row.replaced ? 0 : 1);
    EXPECT_EQ(isPending(SIGTERM), row.replaced);
    if (row.replaced) {
      EXPECT_EQ(contents(target), "today");
    }
    EXPECT_EQ(entries(folder.path()), std::vector<std::string>{"STATS.TXT"});
    // Needed between rows: with SIGTERM still held from the first, the second row's release()
    // would restore a mask that blocks it, and taken_ would stay 0.
    giveBackTheSignalMask();
  }
}

// The board's own user still reads a display that root replaces; a user that
// could not give the new file to the target's group still replaces it.
TEST_F(PosixReplacementFileTest, TheNewFileKeepsTheTargetsOwner) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root gives a file to another user";
  constexpr uid_t kNobody = 65534;
  constexpr gid_t kNoGroup = 65534;
  TemporaryFolder folder;
  // The child that runs as nobody must be able to make and rename files in this folder.
  ASSERT_EQ(::chmod(folder.path().c_str(), 0777), 0);
  struct Row {
    const char* name;
    bool as_nobody;
    gid_t target_group;
  };
  // In the second row fchown to group 0 fails with EPERM, which make() lets pass, so the file
  // keeps nobody's own group, 65534.
  const Row kRows[] = {{"root replaces", false, kNoGroup},
                       {"nobody replaces, not in the target's group", true, 0}};
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    folder.writeFile("STATS.TXT", "yesterday");
    const std::string target = folder.pathOf("STATS.TXT");
    ASSERT_EQ(::chown(target.c_str(), kNobody, row.target_group), 0);
    ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
    // Giving up root cannot be undone, so it happens in a child and the test itself stays root.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // The order matters: once setuid has dropped root, the groups can no longer be changed.
      // Clearing the extra groups makes sure that nobody is not in group 0 through root's own
      // list.
      if (row.as_nobody &&
          (::setgroups(0, nullptr) != 0 || ::setgid(kNoGroup) != 0 || ::setuid(kNobody) != 0)) {
        ::_exit(2);
      }
      std::string reason;
      std::unique_ptr<PosixReplacementFile> file = PosixReplacementFile::make(target, reason);
      // A gtest failure in the child would not reach the parent, so each step that can fail has
      // its own exit status. _exit also skips the destructors and exit handlers copied from the
      // parent.
      if (file == nullptr) ::_exit(3);
      if (file->output().writeBytes("today").kind != WriteOutcome::Kind::kWritten) ::_exit(4);
      ::_exit(file->commit().empty() ? 0 : 5);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    struct stat replaced {};
    ASSERT_EQ(::stat(target.c_str(), &replaced), 0);
    EXPECT_EQ(contents(target), "today");
    EXPECT_EQ(replaced.st_uid, kNobody);
    EXPECT_EQ(replaced.st_gid, row.as_nobody ? kNoGroup : row.target_group);
    EXPECT_EQ(replaced.st_mode & 07777, 0640u);
    EXPECT_EQ(entries(folder.path()), std::vector<std::string>{"STATS.TXT"});
  }
}

TEST_F(PosixReplacementFileTest, CommitPutsTheNewBytesInPlaceAndKeepsTheMode) {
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
  // mkostemp makes the file with mode 0600, so 0640 can only come from the target.
  EXPECT_EQ(modeOf(target), 0640u);
  EXPECT_EQ(entries(folder.path()), std::vector<std::string>{"STATS.TXT"});
}

TEST_F(PosixReplacementFileTest, ANewTargetIsReadableByAllLessTheUmask) {
  struct Row {
    mode_t umask;
    mode_t mode;
  };
  // 0644 less 022 is still 0644, less 077 it is 0600, and less nothing it is 0644, never more.
  const Row kRows[] = {{022, 0644}, {077, 0600}, {0, 0644}};
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.umask);
    TemporaryFolder folder;
    // In force only during make(), which settles the mode; the commit below runs under the old
    // umask and must not change it.
    const mode_t before = ::umask(row.umask);
    std::unique_ptr<PosixReplacementFile> file = make(folder.pathOf("STATS.TXT"));
    ::umask(before);
    ASSERT_NE(file, nullptr);
    write(*file, "new");
    EXPECT_EQ(file->commit(), "");
    EXPECT_EQ(modeOf(folder.pathOf("STATS.TXT")), row.mode);
  }
}

TEST_F(PosixReplacementFileTest, DiscardingLeavesTheTargetAsItWas) {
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
      // The target and the unfinished file beside it.
      EXPECT_EQ(entries(folder.path()).size(), 2u);
      if (row.by_signal) {
        // Called directly, without a signal. The file's destructor still calls discard()
        // afterwards, whose unlink then finds no such name and is ignored.
        removeUnfinishedReplacement();
        EXPECT_EQ(entries(folder.path()), std::vector<std::string>{"STATS.TXT"});
      }
      if (row.discard) file->discard();
    }
    EXPECT_EQ(contents(folder.pathOf("STATS.TXT")), "yesterday");
    EXPECT_EQ(entries(folder.path()), std::vector<std::string>{"STATS.TXT"});
  }
}

TEST_F(PosixReplacementFileTest, ALinkStaysAndTheFileItLeadsToIsReplaced) {
  TemporaryFolder folder;
  folder.writeFile("display/STATS.TXT", "yesterday");
  folder.makeFolder("board");
  fs::create_symlink(folder.pathOf("display/STATS.TXT"), folder.pathOf("board/STATS.TXT"));
  std::unique_ptr<PosixReplacementFile> file = make(folder.pathOf("board/STATS.TXT"));
  ASSERT_NE(file, nullptr);
  write(*file, "today");
  EXPECT_EQ(file->commit(), "");
  // is_symlink looks at the link itself; a rename over the path as given would have left a regular
  // file here.
  EXPECT_TRUE(fs::is_symlink(folder.pathOf("board/STATS.TXT")));
  EXPECT_EQ(contents(folder.pathOf("display/STATS.TXT")), "today");
  EXPECT_EQ(entries(folder.pathOf("display")), std::vector<std::string>{"STATS.TXT"});
}

TEST_F(PosixReplacementFileTest, TargetsThatNoReportMayReplace) {
  TemporaryFolder folder;
  folder.makeFolder("STATS");
  struct Row {
    std::string target;
    std::string reason;
  };
  // The first two are refused by their file type. A missing folder gives ENOENT, just as a new
  // target does, so that row gets as far as mkostemp and its reason names the folder.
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
    // Calls the class's own make(), as the helper above counts null as a failure.
    EXPECT_EQ(PosixReplacementFile::make(row.target, reason), nullptr);
    EXPECT_EQ(reason, row.reason);
  }
  EXPECT_EQ(entries(folder.path()), std::vector<std::string>{"STATS"});
}

}  // namespace
}  // namespace voltally::platform
