/*
 * Checks PosixFileSystem against the running system: real entries in a temporary folder, a pseudo
 * terminal and /dev/null. The PosixEntriesTest tests send tables of paths through openReadOnly(),
 * inspect() and openIfFile(), and compare the text that describe() makes of each result. The other
 * tests build their own folder or terminal and follow reads, listings, the working directory, raw
 * mode and the keyboard. Some of these change what the whole process shares, its current folder or
 * $PWD, and the keyboard test forks, so the order of steps inside a test matters.
 */
#include "platform/file_system_posix.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <string>

#include "platform/terminal_guard.h"
#include "testing/opened_file_text.h"
#include "testing/pseudo_terminal.h"
#include "testing/temporary_folder.h"

namespace voltally::platform {
namespace {

// A folder of every kind of entry that an open or an inspection tells
// apart, and a terminal.
class PosixEntriesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder.writeFile("list.dat", "abc");
    folder.makeFolder("sub");
    // A fatal failure in SetUp() keeps the test body from running, so no table is checked against
    // a folder without its FIFO.
    ASSERT_EQ(::mkfifo(folder.pathOf("fifo").c_str(), 0600), 0);
    // The targets are relative and resolve from the folder that holds the links, whatever the
    // working directory is. "loop" leads to itself, so following it can only fail.
    std::filesystem::create_symlink("list.dat", folder.pathOf("link"));
    std::filesystem::create_symlink("loop", folder.pathOf("loop"));
  }

  // One line of a table: `expected` is the text that describe() has to give, not an error code.
  struct Row {
    std::string path;
    std::string expected;
  };

  // GoogleTest makes a new fixture object for each test, so each one starts with a folder and a
  // terminal of its own, made before SetUp() fills the folder.
  TemporaryFolder folder;
  PseudoTerminal terminal;
  PosixFileSystem files;
};

// The system reports ENOENT for both "missing" and "nope/missing", so the two refusals show that
// the missing part of the path is told apart. The name of 300 characters exceeds the usual limit
// of 255. An open that waited for a writer on the FIFO would hang the test here instead of failing
// it.
TEST_F(PosixEntriesTest, OpensOnlyFilesAndDevicesAndNeverBlocks) {
  // clang-format off
  const Row kRows[] = {
      // path                                           kind or refusal
      {folder.pathOf("list.dat"),                       "file"},
      {"/dev/null",                                     "device"},
      {terminal.slavePath(),                            "terminal"},
      {folder.pathOf("sub"),                            "not a file"},
      {folder.pathOf("fifo"),                           "not a file"},  // no writer: must not wait
      {folder.pathOf("missing"),                        "file not found"},
      {folder.pathOf("nope/missing"),                   "folder not found"},
      {folder.pathOf("list.dat/missing"),               "folder not found"},
      {folder.pathOf(std::string(300, 'x')),            "bad name"},
      {folder.pathOf("loop"),                           "bad name"},
  };
  // clang-format on
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.path);
    const OpenedFile opened = files.openReadOnly(row.path);
    EXPECT_EQ(describe(opened), row.expected);
    if (opened.error != HostError::kNone) continue;
    // A device's reads wait for data again; a file's reads ignore the flag.
    const bool non_blocking = (::fcntl(static_cast<int>(opened.handle), F_GETFL) & O_NONBLOCK) != 0;
    // Compares two truth values: list.dat must still have the flag set, while /dev/null and the
    // terminal must have it cleared.
    EXPECT_EQ(non_blocking, opened.kind == FileKind::kRegularFile);
    EXPECT_EQ(files.close(opened.handle), HostError::kNone);
  }
}

// Links are followed: "link" gives the 3 bytes of list.dat, where the link's own size would be 8,
// the length of its target's name. The terminal is a plain "device" here; only an open tells it
// from /dev/null.
TEST_F(PosixEntriesTest, InspectsWhatLiesAtAPathWithoutOpeningIt) {
  // clang-format off
  const Row kRows[] = {
      // path                                  what lies there
      {folder.pathOf("list.dat"),              "file of 3"},
      {folder.pathOf("link"),                  "file of 3"},
      {folder.pathOf("sub"),                   "folder"},
      {"/dev/null",                            "device"},
      {terminal.slavePath(),                   "device"},
      {folder.pathOf("fifo"),                  "other"},
      {folder.pathOf("missing"),               "missing: file not found"},
      {folder.pathOf("nope/missing"),          "missing: folder not found"},
      {folder.pathOf("list.dat/missing"),      "missing: folder not found"},
      {folder.pathOf("loop"),                  "missing: bad name"},
  };
  // clang-format on
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.path);
    EXPECT_EQ(describe(files.inspect(row.path)), row.expected);
  }
}

// What lies at a path, found as inspect() finds it, and opened only when it
// is a file: the FIFO and the terminal are never opened, not even for a
// moment.
TEST_F(PosixEntriesTest, OpensWhatLiesAtAPathOnlyWhenItIsAFile) {
  // The watches must stand before the loop, as inotify reports only what happens after a watch is
  // added. IN_NONBLOCK lets the last read return at once when no event is queued; without it a
  // passing test would wait forever.
  const int opens = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(opens, 0);
  // /dev/null is not watched: other processes may open it at any time, so an event there would
  // prove nothing.
  for (const std::string& watched : {folder.pathOf("fifo"), terminal.slavePath()}) {
    ASSERT_GE(::inotify_add_watch(opens, watched.c_str(), IN_OPEN), 0);
  }
  // clang-format off
  const Row kRows[] = {
      // path                                  what lies there, and the open
      {folder.pathOf("list.dat"),              "file of 3, file"},
      {folder.pathOf("link"),                  "file of 3, file"},
      {folder.pathOf("sub"),                   "folder, not a file"},
      {"/dev/null",                            "device, not a file"},
      {terminal.slavePath(),                   "device, not a file"},
      {folder.pathOf("fifo"),                  "other, not a file"},
      {folder.pathOf("missing"),               "missing: file not found, file not found"},
      {folder.pathOf("nope/missing"),          "missing: folder not found, folder not found"},
      {folder.pathOf("loop"),                  "missing: bad name, bad name"},
  };
  // clang-format on
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.path);
    const FileAtPath found = files.openIfFile(row.path);
    // Both halves are checked on every row, so a refused open must also carry the right status:
    // "sub" gives "folder" and then "not a file".
    EXPECT_EQ(describe(found.status) + ", " + describe(found.opened), row.expected);
    // Only "list.dat" and "link" get past this line, and both lead to the same three bytes, so one
    // expected text serves for both.
    if (found.opened.error != HostError::kNone) continue;
    char bytes[8];
    const ReadResult got = files.read(found.opened.handle, bytes, sizeof bytes);
    EXPECT_EQ(std::string(bytes, got.count), "abc");
    EXPECT_EQ(files.close(found.opened.handle), HostError::kNone);
  }
  // Room for one event with the longest name. With too small a buffer the read fails even when an
  // event is queued, and the check below would pass for the wrong reason.
  char event[sizeof(inotify_event) + NAME_MAX + 1];
  EXPECT_LT(::read(opens, event, sizeof event), 0) << "the FIFO or the terminal was opened";
  ::close(opens);
}

// The handle keeps its position between reads: 2 bytes, then the 1 that is left, then a count of 0
// at the end. That end is not final, since bytes appended later are returned by the next read on
// the same handle.
TEST(PosixFileSystemTest, ReadsWhatTheFileHoldsAtEachRead) {
  TemporaryFolder folder;
  folder.writeFile("grows", "abc");
  PosixFileSystem files;
  const OpenedFile opened = files.openReadOnly(folder.pathOf("grows"));
  ASSERT_EQ(opened.error, HostError::kNone);
  char buffer[8];
  ReadResult result = files.read(opened.handle, buffer, 2);
  EXPECT_EQ(std::string(buffer, result.count), "ab");
  result = files.read(opened.handle, buffer, sizeof buffer);
  EXPECT_EQ(std::string(buffer, result.count), "c");
  EXPECT_EQ(files.read(opened.handle, buffer, sizeof buffer).count, 0u);
  folder.appendFile("grows", "de");
  result = files.read(opened.handle, buffer, sizeof buffer);
  EXPECT_EQ(result.error, HostError::kNone);
  EXPECT_EQ(std::string(buffer, result.count), "de");
  EXPECT_EQ(files.close(opened.handle), HostError::kNone);
}

TEST(PosixFileSystemTest, ListsFoldersAndReportsTheWorkingDirectory) {
  TemporaryFolder folder;
  folder.writeFile("board/DIR1", "");
  folder.writeFile("board/dir2.txt", "");
  folder.makeFolder("board/Sub");
  folder.enter("board");
  PosixFileSystem files;

  EXPECT_EQ(files.workingDirectory(), folder.pathOf("board"));
  // The old content shows that a listing replaces the names and does not add to them.
  std::vector<std::string> names = {"stale"};
  EXPECT_EQ(files.listFolder(folder.pathOf("board"), names), HostError::kNone);
  // The system gives entries in no fixed order. Sorting goes by byte value, so capitals come
  // before small letters and "Sub" before "dir2.txt".
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"DIR1", "Sub", "dir2.txt"}));
  EXPECT_EQ(files.listFolder(folder.pathOf("none"), names), HostError::kFolderNotFound);
  // A file in place of the folder gets the same refusal as a folder that does not exist.
  EXPECT_EQ(files.listFolder(folder.pathOf("board/DIR1"), names), HostError::kFolderNotFound);

  // A link is an entry, also when it leads nowhere.
  std::filesystem::create_symlink("nowhere", folder.pathOf("board/LINK"));
  EXPECT_EQ(files.listFolder(folder.pathOf("board"), names), HostError::kNone);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"DIR1", "LINK", "Sub", "dir2.txt"}));
}

// The working directory is named as the shell names it, through a link,
// where $PWD names that very folder; otherwise as the system does.
TEST(PosixFileSystemTest, TheWorkingDirectoryAsTheShellNamesIt) {
  TemporaryFolder folder;
  folder.makeFolder("dosbox/c/pcb");
  folder.makeFolder("bbs");
  folder.makeFolder("other");
  std::filesystem::create_symlink(folder.pathOf("dosbox/c"), folder.pathOf("bbs/drive_c"));
  // Entered through the link, yet the system itself knows the folder only by its real path. The
  // name through the link can come from $PWD alone.
  folder.enter("bbs/drive_c/pcb");
  const std::string real = folder.pathOf("dosbox/c/pcb");
  const std::string linked = folder.pathOf("bbs/drive_c/pcb");
  // An empty `pwd` means that the variable is unset for that row.
  struct Row {
    const char* name;
    std::optional<std::string> pwd;
    std::string expected;
  };
  // Slashes are tidied before the comparison, so "/" + linked + "//" still counts as the linked
  // name. The path with ".." does lead to the folder but is not taken, and the real path is given
  // instead.
  const Row kRows[] = {
      {"through the link", linked, linked},
      {"with doubled and trailing slashes", "/" + linked + "//", linked},
      {"the folder itself", real, real},
      {"stale: another folder", folder.pathOf("other"), real},
      {"with a .. part", folder.pathOf("bbs/drive_c/pcb/../pcb"), real},
      {"relative", "bbs/drive_c/pcb", real},
      {"none", std::nullopt, real},
  };
  const char* const before = std::getenv("PWD");
  // Copied into a string, because the pointer from getenv() may no longer be good once setenv() or
  // unsetenv() has run.
  const std::optional<std::string> kept =
      before ? std::optional<std::string>(before) : std::nullopt;
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    if (row.pwd) {
      ::setenv("PWD", row.pwd->c_str(), 1);
    } else {
      ::unsetenv("PWD");
    }
    // Made anew after the variable is set, so no row can see an answer found under an earlier
    // value.
    PosixFileSystem files;
    // An ASSERT here would leave the test at the first wrong row, before $PWD is put back.
    EXPECT_EQ(files.workingDirectory(), row.expected);
  }
  if (kept) {
    ::setenv("PWD", kept->c_str(), 1);
  } else {
    ::unsetenv("PWD");
  }
}

// Paths below the working directory are opened relative to it, also after
// the process has moved to another folder, which holds the same names.
TEST(PosixFileSystemTest, PathsBelowTheWorkingDirectoryOpenAfterAMove) {
  TemporaryFolder folder;
  folder.writeFile("board/DIR1", "board");
  folder.writeFile("board/SUB/DIR2", "sub");
  folder.writeFile("other/DIR1", "other");
  folder.writeFile("other/SUB/DIR2", "other sub");
  folder.enter("board");
  // Made and asked for its working directory while the process is in "board"; only then does the
  // process move. A path opened relative to the new folder would find the file of the same name in
  // "other".
  PosixFileSystem files;
  ASSERT_EQ(files.workingDirectory(), folder.pathOf("board"));
  folder.enter("other");
  for (const auto& [path, bytes] : {std::pair{"board/DIR1", "board"}, {"board/SUB/DIR2", "sub"}}) {
    SCOPED_TRACE(path);
    const OpenedFile opened = files.openReadOnly(folder.pathOf(path));
    ASSERT_EQ(opened.error, HostError::kNone);
    char buffer[16];
    const ReadResult result = files.read(opened.handle, buffer, sizeof buffer);
    EXPECT_EQ(std::string(buffer, result.count), bytes);
    EXPECT_EQ(files.close(opened.handle), HostError::kNone);
    // The size tells the folders apart for SUB/DIR2, 3 against 9 bytes. Both DIR1 files have 5
    // bytes, so there only the bytes read show which one was opened.
    EXPECT_EQ(files.inspect(folder.pathOf(path)).size, std::string_view(bytes).size());
  }
  EXPECT_EQ(files.openReadOnly(folder.pathOf("board/NONE")).error, HostError::kFileNotFound);
}

TEST(PosixFileSystemTest, RawModeLastsUntilCloseOrRestore) {
  PseudoTerminal terminal;
  PosixFileSystem files;
  const OpenedFile opened = files.openReadOnly(terminal.slavePath());
  ASSERT_EQ(opened.kind, FileKind::kTerminal);
  // The checks for a restored mode below mean something only if the terminal starts out canonical.
  ASSERT_TRUE(terminal.isCanonical());

  EXPECT_EQ(files.enterRawMode(opened.handle), HostError::kNone);
  EXPECT_TRUE(terminal.isRaw());
  terminal_guard::restoreAll();  // as an interrupt handler would
  EXPECT_TRUE(terminal.isCanonical());
  // restoreAll() does not use up the handle: raw mode can be taken again on it, and close() must
  // then restore the terminal once more.
  EXPECT_EQ(files.enterRawMode(opened.handle), HostError::kNone);
  EXPECT_TRUE(terminal.isRaw());
  EXPECT_EQ(files.close(opened.handle), HostError::kNone);  // gives back the mode saved first
  EXPECT_TRUE(terminal.isCanonical());

  const OpenedFile again = files.openReadOnly(terminal.slavePath());
  EXPECT_EQ(files.enterRawMode(again.handle), HostError::kNone);
  // Typed only after raw mode is on, because the terminal treats input by the mode in force when
  // it arrives. In the canonical mode the read could wait for a line, and CR could become LF.
  terminal.type("a\r");
  char buffer[4];
  const ReadResult result = files.read(again.handle, buffer, sizeof buffer);
  EXPECT_EQ(std::string(buffer, result.count), "a\r");  // no wait for a line, no CR translation
  EXPECT_EQ(files.close(again.handle), HostError::kNone);
  EXPECT_TRUE(terminal.isCanonical());

  const OpenedFile null_device = files.openReadOnly("/dev/null");
  // /dev/null has no terminal mode to change. The refusal leaves the handle open, so it is still
  // closed as usual.
  EXPECT_EQ(files.enterRawMode(null_device.handle), HostError::kFailure);
  EXPECT_EQ(files.close(null_device.handle), HostError::kNone);
}

// Runs `body` in a child process that has left the session of the test, and
// so its controlling terminal; the body's result is the exit code.
int inNewSession(int (*body)(const std::string&), const std::string& argument) {
  const pid_t child = ::fork();
  if (child == 0) {
    // A process that leads its group cannot start a session, but a forked child never leads one,
    // so 100 marks a surprise. _exit() skips the exit handlers and the buffered output that the
    // child has copied from the test process.
    if (::setsid() < 0) ::_exit(100);
    ::_exit(body(argument));
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  // 101 stands for a child ended by a signal. Together with 100 and 102 it lies outside the body's
  // own answers of 1 to 3, so a failed comparison shows which step went wrong.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 101;
}

// Runs in the child of inNewSession() and answers 1 for no device, 2 for a terminal and 3 for
// anything else. An empty path leaves the new session without a controlling terminal.
int openKeyboardKind(const std::string& terminal_path) {
  if (!terminal_path.empty()) {
    // A session leader opening a terminal makes it the controlling one.
    if (::open(terminal_path.c_str(), O_RDWR) < 0) return 102;
  }
  PosixFileSystem files;
  const OpenedFile opened = files.openKeyboard();
  if (opened.error == HostError::kNoDevice) return 1;
  return opened.error == HostError::kNone && opened.kind == FileKind::kTerminal ? 2 : 3;
}

// Both cases need a new session, or the answer would depend on whether the tests were started from
// a terminal.
TEST(PosixFileSystemTest, TheKeyboardIsTheControllingTerminal) {
  EXPECT_EQ(inNewSession(openKeyboardKind, ""), 1);
  PseudoTerminal terminal;
  EXPECT_EQ(inNewSession(openKeyboardKind, terminal.slavePath()), 2);
}

}  // namespace
}  // namespace voltally::platform
