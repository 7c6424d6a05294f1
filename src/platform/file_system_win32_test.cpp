/*
 * Checks Win32FileSystem against the running system: names, refusals, sharing with other handles,
 * code page 437, and the path conversions apiPath() and hostPathFromApi(). Entries are made
 * through TemporaryFolder, or by direct system calls where a wide name or a share mode matters,
 * and are then reached through the class by host paths. The table tests compare describe() texts
 * and add rows while running, for an 8.3 alias or a symbolic link, only where the system provides
 * one. Handles from the class go back through its close(), not through CloseHandle().
 */
#include "platform/file_system_win32.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/wide_text_win32.h"
#include "testing/opened_file_text.h"
#include "testing/temporary_folder.h"

namespace voltally::platform {
namespace {

// A handle of the test's own on a file, closed at the end of the scope.
class OwnHandle {
 public:
  // OPEN_ALWAYS makes the file when it is missing, so this also creates entries whose names or
  // sharing a test must control. A share mode of 0 keeps every other open out while the object
  // lives.
  OwnHandle(const std::wstring& path, DWORD access, DWORD share)
      : handle_(::CreateFileW(path.c_str(), access, share, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr)) {}
  ~OwnHandle() {
    if (handle_ != INVALID_HANDLE_VALUE) ::CloseHandle(handle_);
  }
  // A copy would close the same handle a second time.
  OwnHandle(const OwnHandle&) = delete;
  OwnHandle& operator=(const OwnHandle&) = delete;
  // The object still owns the handle; callers must not close it.
  HANDLE get() const { return handle_; }

 private:
  // INVALID_HANDLE_VALUE when the open failed, which the destructor then leaves alone.
  HANDLE handle_;
};

// Moves only the writer's own position to the end; a reader with another handle keeps its place. A
// failed ASSERT ends this function, not the test that called it.
void append(HANDLE file, std::string_view bytes) {
  // WriteFile needs a place for the count when it is given no OVERLAPPED structure, even if nobody
  // looks at it.
  DWORD written = 0;
  ::SetFilePointer(file, 0, nullptr, FILE_END);
  ASSERT_TRUE(::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr));
}

// Reads from the handle's current position until a count of 0, so a second call returns only what
// was added since. An error is marked in the text, which makes the caller's comparison fail
// visibly.
std::string readAll(Win32FileSystem& files, FileHandle handle) {
  std::string bytes;
  // Smaller than some contents may be: 5 bytes come in one read and a second finds the end, while
  // 10 would come as 7 and 3.
  char buffer[7];
  for (;;) {
    const ReadResult result = files.read(handle, buffer, sizeof buffer);
    if (result.error != HostError::kNone) return bytes + "<error>";
    if (result.count == 0) return bytes;
    bytes.append(buffer, result.count);
  }
}

// The host path of the 8.3 alias the system gives a long name, where it
// gives one.
std::optional<std::string> aliasOf(const TemporaryFolder& folder, std::string_view name) {
  wchar_t alias[MAX_PATH];
  const DWORD length = ::GetShortPathNameW(apiPath(folder.pathOf(name)).c_str(), alias, MAX_PATH);
  // At MAX_PATH or above, the value is the size that would be needed, and the buffer holds no
  // path.
  if (length == 0 || length >= MAX_PATH) return std::nullopt;
  std::optional<std::string> path = hostPathFromApi(std::wstring_view(alias, length));
  // Where the volume gives no alias, the system hands back the long name itself. Only the last
  // name is compared, as the folders above it may have been shortened too.
  if (path && path->ends_with(name)) return std::nullopt;
  return path;
}

// "sub" fails to open with an access error, which openRefusal() turns into "not a file" after
// asking for its attributes. CON, NUL and "list.dat." reach the system behind the prefix that
// apiPath() adds. Without it, the first two could name devices, and the last would lose its dot
// and open list.dat.
TEST(Win32FileSystemTest, OpensFilesByTheirOwnNamesAndRefusesLikeTheSystem) {
  TemporaryFolder folder;
  folder.writeFile("list.dat", "abc");
  folder.writeFile("long-name.text", "");
  folder.makeFolder("sub");
  // Held open with nothing shared until the test ends, so the open of "unshared.dat" meets a
  // sharing violation, reported as "locked".
  OwnHandle unshared(apiPath(folder.pathOf("unshared.dat")), GENERIC_WRITE, 0);
  Win32FileSystem files;

  struct Row {
    std::string path;
    std::string expected;
  };
  // clang-format off
  std::vector<Row> rows = {
      // path                                   kind or refusal
      {folder.pathOf("list.dat"),               "file"},
      {folder.pathOf("LIST.DAT"),               "file"},  // the file system ignores case
      {folder.pathOf("sub"),                    "not a file"},
      {folder.pathOf("missing"),                "file not found"},
      {folder.pathOf("nope/missing"),           "folder not found"},
      {folder.pathOf("list.dat/missing"),       "folder not found"},
      {folder.pathOf("a?b"),                    "bad name"},
      {folder.pathOf("a?b/list.dat"),           "bad name"},
      {folder.pathOf("unshared.dat"),           "locked"},
      // names are taken as written: no device names, no dropped dots
      {folder.pathOf("CON"),                    "file not found"},
      {folder.pathOf("NUL"),                    "file not found"},
      {folder.pathOf("list.dat."),              "file not found"},
  };
  // clang-format on
  const std::optional<std::string> alias_path = aliasOf(folder, "long-name.text");
  // The system does open the file by its alias. The refusal comes from finishOpen(), which finds
  // that the folder's entry is named long-name.text and closes the handle again.
  if (alias_path) {
    rows.push_back({*alias_path, "file not found"});  // the 8.3 alias of a long name
  }
  // A symbolic link is a name of its own, though the file is its target's.
  // (Wine makes none and says it did; its boards test links made on the host.)
  constexpr DWORD kUnprivileged = 0x2;  // SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE
  const std::wstring link = apiPath(folder.pathOf("link.dat"));
  // Systems that do not know the flag refuse the first call, and the second then works only with
  // the privilege for links. The attributes confirm that a link was really made.
  if ((::CreateSymbolicLinkW(link.c_str(), L"list.dat", kUnprivileged) ||
       ::CreateSymbolicLinkW(link.c_str(), L"list.dat", 0)) &&
      ::GetFileAttributesW(link.c_str()) != INVALID_FILE_ATTRIBUTES) {
    // The entry's own name, link.dat, is what gets compared. Comparing the name of the opened
    // file, list.dat, would refuse the link.
    rows.push_back({folder.pathOf("link.dat"), "file"});
  } else {
    // Making links may not be permitted here, so their absence is printed and not counted as a
    // failure.
    std::printf("no symbolic link could be made here: the link row is left out\n");
  }
  for (const Row& row : rows) {
    SCOPED_TRACE(row.path);
    const OpenedFile opened = files.openReadOnly(row.path);
    EXPECT_EQ(describe(opened), row.expected);
    if (opened.error == HostError::kNone) {
      EXPECT_EQ(files.close(opened.handle), HostError::kNone);
    }
  }
}

// Files pass a second check after the system has found them: the name asked for must equal the
// entry's own, in any letter case. Thus LIST.DAT is accepted. A folder is answered before that
// check.
TEST(Win32FileSystemTest, InspectsWhatLiesAtAPathWithoutOpeningIt) {
  TemporaryFolder folder;
  folder.writeFile("list.dat", "abc");
  folder.writeFile("long-name.text", "");
  folder.makeFolder("sub");
  Win32FileSystem files;
  struct Row {
    std::string path;
    std::string expected;
  };
  // clang-format off
  std::vector<Row> rows = {
      // path                                  what lies there
      {folder.pathOf("list.dat"),              "file of 3"},
      {folder.pathOf("LIST.DAT"),              "file of 3"},
      {folder.pathOf("sub"),                   "folder"},
      {folder.pathOf("missing"),               "missing: file not found"},
      {folder.pathOf("nope/missing"),          "missing: folder not found"},
      {folder.pathOf("CON"),                   "missing: file not found"},
  };
  // clang-format on
  const std::optional<std::string> alias_path = aliasOf(folder, "long-name.text");
  // The attribute call succeeds for an alias, so this row shows that inspect() applies the same
  // name rule as an open.
  if (alias_path) {
    rows.push_back({*alias_path, "missing: file not found"});  // found by its alias only
  }
  for (const Row& row : rows) {
    SCOPED_TRACE(row.path);
    EXPECT_EQ(describe(files.inspect(row.path)), row.expected);
  }
}

// What lies at a path, found as inspect() finds it, and opened for reading
// only when it is a file.
TEST(Win32FileSystemTest, OpensWhatLiesAtAPathOnlyWhenItIsAFile) {
  TemporaryFolder folder;
  folder.writeFile("list.dat", "abc");
  folder.writeFile("long-name.text", "");
  folder.makeFolder("sub");
  Win32FileSystem files;
  struct Row {
    std::string path;
    std::string expected;
  };
  // clang-format off
  std::vector<Row> rows = {
      // path                                  what lies there, and the open
      {folder.pathOf("list.dat"),              "file of 3, file"},
      {folder.pathOf("LIST.DAT"),              "file of 3, file"},
      {folder.pathOf("sub"),                   "folder, not a file"},
      {folder.pathOf("missing"),               "missing: file not found, file not found"},
      {folder.pathOf("nope/missing"),          "missing: folder not found, folder not found"},
      {folder.pathOf("CON"),                   "missing: file not found, file not found"},
  };
  // clang-format on
  const std::optional<std::string> alias_path = aliasOf(folder, "long-name.text");
  if (alias_path) {
    // The name check fails before the second open is tried, and the status error is copied to the
    // open's result, hence the same words twice.
    rows.push_back({*alias_path, "missing: file not found, file not found"});
  }
  for (const Row& row : rows) {
    SCOPED_TRACE(row.path);
    const FileAtPath found = files.openIfFile(row.path);
    EXPECT_EQ(describe(found.status) + ", " + describe(found.opened), row.expected);
    // Only the two spellings of list.dat get this far; the empty long-name.text can be reached
    // here by its alias alone, which is refused.
    if (found.opened.error != HostError::kNone) continue;
    // The handle used for looking at the path was opened with no access and cannot read. Getting
    // the bytes proves that the file was opened again for reading.
    EXPECT_EQ(readAll(files, found.opened.handle), "abc");
    EXPECT_EQ(files.close(found.opened.handle), HostError::kNone);
  }
}

TEST(Win32FileSystemTest, ReadsWhileTheHostWritesAndDeletes) {
  TemporaryFolder folder;
  const std::wstring path = apiPath(folder.pathOf("DIR1"));
  // Each open must allow what the others do. The writer shares reading for openReadOnly() and
  // deleting for DeleteFileW, while the reader in turn has to share writing, or it would be
  // refused.
  OwnHandle writer(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE);
  append(writer.get(), "ab\x1a\r\n");
  Win32FileSystem files;

  const OpenedFile opened = files.openReadOnly(folder.pathOf("DIR1"));
  ASSERT_EQ(describe(opened), "file");
  EXPECT_EQ(readAll(files, opened.handle), "ab\x1a\r\n");  // bytes as they are
  append(writer.get(), "cd");
  // The first readAll() stopped at byte 5, so only the two new bytes come back although the end
  // had already been reported.
  EXPECT_EQ(readAll(files, opened.handle), "cd");
  // This works only because both open handles share deletion. The reader's handle stays valid and
  // still has to be closed.
  EXPECT_TRUE(::DeleteFileW(path.c_str()));  // the host may remove it meanwhile
  EXPECT_EQ(files.close(opened.handle), HostError::kNone);
}

TEST(Win32FileSystemTest, ListsFoldersInCodePage437) {
  TemporaryFolder folder;
  folder.writeFile("board/DIR1", "");
  folder.makeFolder("board/Sub");
  const std::wstring board = apiPath(folder.pathOf("board"));
  // 8Eh in code page 437; the other has no code page 437 byte and is left out
  OwnHandle umlaut(board + L"\\dir\u00c4", GENERIC_WRITE, FILE_SHARE_READ);
  OwnHandle other(board + L"\\\u65e5\u672c", GENERIC_WRITE, FILE_SHARE_READ);
  Win32FileSystem files;

  std::vector<std::string> names = {"stale"};
  EXPECT_EQ(files.listFolder(folder.pathOf("board"), names), HostError::kNone);
  // Sorted by byte value, as the order of a listing is not promised: "dir\x8E" comes last because
  // small letters follow capitals.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"DIR1", "Sub", "dir\x8E"}));
  EXPECT_EQ(files.listFolder(folder.pathOf("none"), names), HostError::kFolderNotFound);
  EXPECT_EQ(files.listFolder(folder.pathOf("board/DIR1"), names), HostError::kFolderNotFound);

  // The byte 8Eh becomes U+00C4 on the way to the system, and "DIR" matches "dir" without regard
  // to case. The writer's handle is still open, which the sharing on both sides permits.
  const OpenedFile opened = files.openReadOnly(folder.pathOf("board/DIR\x8E"));
  EXPECT_EQ(describe(opened), "file");
  if (opened.error == HostError::kNone) files.close(opened.handle);
}

TEST(Win32FileSystemTest, ReportsTheWorkingDirectoryOnItsDrive) {
  TemporaryFolder folder;
  folder.makeFolder("board");
  folder.enter("board");
  Win32FileSystem files;
  const std::optional<std::string> working_directory = files.workingDirectory();
  ASSERT_TRUE(working_directory);
  EXPECT_EQ(*working_directory, folder.pathOf("board"));
  const std::string drives = files.hostDrives();
  // hostDrives() gives capital letters, so this also needs the working directory to begin with a
  // capital drive letter.
  EXPECT_NE(drives.find((*working_directory)[0]), std::string::npos) << drives;
}

// Works on text alone, so none of these paths has to exist. Back from the system, a small drive
// letter becomes a capital and a trailing separator is dropped, except after a drive's root, where
// "D:/" keeps it. A relative path has no host path.
TEST(Win32FileSystemTest, HostPathsAndApiPaths) {
  EXPECT_EQ(apiPath("C:/PCB/DIR1"), L"\\\\?\\C:\\PCB\\DIR1");
  EXPECT_EQ(apiPath("C:/"), L"\\\\?\\C:\\");
  EXPECT_EQ(apiPath("//server/share/DIR1"), L"\\\\?\\UNC\\server\\share\\DIR1");
  EXPECT_EQ(apiPath("C:/DIR\x8E"), L"\\\\?\\C:\\DIR\u00c4");
  EXPECT_EQ(hostPathFromApi(L"c:\\BBS\\PCB\\"), "C:/BBS/PCB");
  EXPECT_EQ(hostPathFromApi(L"\\\\?\\D:\\"), "D:/");
  EXPECT_EQ(hostPathFromApi(L"\\\\server\\share\\pcb"), "//server/share/pcb");
  EXPECT_EQ(hostPathFromApi(L"\\\\?\\UNC\\server\\share\\"), "//server/share");
  EXPECT_EQ(hostPathFromApi(L"relative\\pcb"), std::nullopt);
  // A folder's character without a code page 437 byte is kept as an escape
  // that gives it back.
  EXPECT_EQ(hostPathFromApi(L"C:\\Users\\\u0414\u65e5\\board"),
            "C:/Users/\x01"
            "0414\x01"
            "65E5/board");
  // The escape is the byte 01h and four hex digits. The literals are split because a C++ hex
  // escape would otherwise take the digits after it as its own.
  EXPECT_EQ(apiPath("C:/Users/\x01"
                    "0414\x01"
                    "65E5/board"),
            L"\\\\?\\C:\\Users\\\u0414\u65e5\\board");
}

// A working directory whose own names code page 437 cannot write still
// opens the board's files by their MS-DOS names.
TEST(Win32FileSystemTest, AWorkingDirectoryOutsideCodePage437OpensTheBoardsFiles) {
  TemporaryFolder folder;
  const std::wstring board =
      apiPath(folder.pathOf("")) + L"\\\u0414\u043c\u0438\u0442\u0440\u0438\u0439";
  ASSERT_TRUE(::CreateDirectoryW(board.c_str(), nullptr));
  // Opened with nothing shared, so it must be closed before the class opens the file, or the
  // answer would be "locked".
  const HANDLE made = ::CreateFileW((board + L"\\VOLTALLY.CFG").c_str(), GENERIC_WRITE, 0, nullptr,
                                    CREATE_NEW, 0, nullptr);
  ASSERT_NE(made, INVALID_HANDLE_VALUE);
  ::CloseHandle(made);
  // The current folder belongs to the whole process. It is put back before the next ASSERT can
  // leave the test, and Windows would not remove the folder while the process stood in it.
  wchar_t before[MAX_PATH];
  ::GetCurrentDirectoryW(MAX_PATH, before);
  ASSERT_TRUE(::SetCurrentDirectoryW(board.c_str()));
  Win32FileSystem files;
  const std::optional<std::string> working_directory = files.workingDirectory();
  ::SetCurrentDirectoryW(before);
  ASSERT_TRUE(working_directory);
  // Each of the folder's seven letters comes back as an escape of 5 bytes, which apiPath() turns
  // into the letter again. The process has already left the folder, so the full path alone must
  // find the file.
  const OpenedFile opened = files.openReadOnly(*working_directory + "/VOLTALLY.CFG");
  EXPECT_EQ(describe(opened), "file");
  // Closed before the deletion below, as a deleted file may keep its folder from being removed
  // until its last handle is closed.
  if (opened.error == HostError::kNone) files.close(opened.handle);
  ::DeleteFileW((board + L"\\VOLTALLY.CFG").c_str());
  ::RemoveDirectoryW(board.c_str());
}

}  // namespace
}  // namespace voltally::platform
