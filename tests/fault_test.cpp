// Faults an operator's board can hold: listings that are no files, files the
// user may not read, files that change while the run reads them, texts at the
// size limit, and an interrupt while the run waits for keys. Each run must end
// with the report that the rules give, never hang, and leave the terminal as
// it found it.
#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "check/watched_file_system.h"
#include "input/input_channel.h"
#include "input/input_channels.h"
#include "platform/file_system_posix.h"
#include "program_run.h"
#include "report/console_writer.h"
#include "run/run_driver.h"
#include "testing/memory_file_system.h"
#include "testing/memory_keyboard.h"
#include "testing/memory_standard_output.h"
#include "testing/pseudo_terminal.h"

namespace voltally::testing {
namespace {

namespace fs = std::filesystem;
using platform::HostError;
using platform::MemoryFileSystem;

const std::string kRule(75, '\xC4');
const std::string kClosing = kRule + "\r\n@XFF\r\n";

std::string record(std::string name, std::string description, char check = '\x01') {
  name.resize(60, ' ');
  description.resize(35, ' ');
  return name + description + check;
}

// A listing line with the name in columns 1-15 and the size ending in column 21.
std::string entry(std::string name, const std::string& size) {
  name.resize(15, ' ');
  return name + std::string(6 - size.size(), ' ') + size;
}

std::string rightAligned(const std::string& text, std::size_t width) {
  return std::string(width - text.size(), ' ') + text;
}

// A directory line from the texts its fields show.
std::string directoryLine(const std::string& number, std::string description,
                          const std::string& bytes, const std::string& running_bytes,
                          const std::string& files, const std::string& running_files) {
  description.resize(19, ' ');
  return rightAligned(number, 2) + ") " + description + " " + rightAligned(bytes, 13) + "  (" +
         rightAligned(running_bytes, 13) + ") " + rightAligned(files, 7) + "  (" +
         rightAligned(running_files, 9) + ")\r\n";
}

// What follows the seven opening lines of a redirected report.
std::string reportBody(const std::string& report) {
  const std::size_t rule = report.find(kRule + "\r\n");
  if (rule == std::string::npos) return "no opening lines: " + report;
  return report.substr(rule + kRule.size() + 2);
}

// --- End to end, on folders built here --------------------------------------

using FolderSetUp = std::function<void(const fs::path& board)>;

struct EndToEndRow {
  const char* name;
  FolderSetUp set_up;
  std::string body;  // the report after its opening lines
  // Standard error, the scratch folder taken out of its paths; a run that
  // writes any ends with status 3, one that writes none with 0.
  std::string errors = "";
};

void expectEnd(const ProgramRun& run, const EndToEndRow& row, const fs::path& scratch) {
  EXPECT_TRUE(run.exited) << "signal " << run.signal_number;
  EXPECT_EQ(run.exit_status, row.errors.empty() ? 0 : 3);
  EXPECT_EQ(withoutFolder(run.errors, scratch), row.errors);
  EXPECT_EQ(reportBody(run.output), row.body);
}

void runRows(const std::vector<EndToEndRow>& rows, const RunOptions& options = {}) {
  for (const EndToEndRow& row : rows) {
    SCOPED_TRACE(row.name);
    ScratchFolder scratch;
    const fs::path board = scratch.path() / "board";
    fs::create_directories(board);
    row.set_up(board);
    ProgramRun run = runProgram(board, options);
    EXPECT_FALSE(run.timed_out) << "still running after " << run.took.count() << " ms";
    expectEnd(run, row, scratch.path());
  }
}

void makeFifo(const fs::path& path) { ASSERT_EQ(mkfifo(path.c_str(), 0644), 0) << path; }

// Two directories; the first one's listing is what a row makes of DIR1.
void twoDirectories(const fs::path& board) {
  writeFile(board / "VOLTALLY.CFG", "DIRLIST\r\n");
  writeFile(board / "DIRLIST", record("DIR1", "Odd listing") + record("DIR2", "After it"));
  writeFile(board / "DIR2", entry("A.ZIP", "1234") + "\r\n");
}

const std::string kOddListingBody = directoryLine("1", "Odd listing", "0", "0", "0", "0") +
                                    directoryLine("2", "After it", "1,234", "1,234", "1", "1") +
                                    kClosing;
const std::string kListMissingBody = "DIRLIST file was not found \r\n" + kClosing;

TEST(FaultTest, EntriesThatAreNoFilesGiveEmptyDirectoriesWithoutWaiting) {
  // A FIFO without a writer must not block the open: the run is over at once.
  RunOptions options;
  options.time_limit = std::chrono::milliseconds(5000);
  runRows(
      {
          {"listing is a folder",
           [](const fs::path& board) {
             twoDirectories(board);
             fs::create_directory(board / "DIR1");
           },
           kOddListingBody,
           "voltally: DIR1: /board/DIR1 is a folder, not a file, so the directory gets a line of "
           "zeros\n"},
          {"listing is a FIFO",
           [](const fs::path& board) {
             twoDirectories(board);
             makeFifo(board / "DIR1");
           },
           kOddListingBody,
           "voltally: DIR1: /board/DIR1 is a FIFO, a socket or a block device, not a file, so the "
           "directory gets "
           "a line of zeros\n"},
          {"list file is a folder",
           [](const fs::path& board) {
             writeFile(board / "VOLTALLY.CFG", "DIRLIST\r\n");
             fs::create_directory(board / "DIRLIST");
           },
           kListMissingBody,
           "voltally: DIRLIST: /board/DIRLIST is a folder, not a file, so the report shows "
           "\"DIRLIST file was not found \" and no directory\n"},
          {"list file is a FIFO",
           [](const fs::path& board) {
             writeFile(board / "VOLTALLY.CFG", "DIRLIST\r\n");
             makeFifo(board / "DIRLIST");
           },
           kListMissingBody,
           "voltally: DIRLIST: /board/DIRLIST is a FIFO, a socket or a block device, not a file, "
           "so the report "
           "shows \"DIRLIST file was not found \" and no directory\n"},
      },
      options);
}

TEST(FaultTest, FilesTheUserMayNotReadAreMissingFiles) {
  RunOptions options;
  if (geteuid() == 0) {
    // Root reads every file whatever its mode; the run needs a plain user.
    const passwd* nobody = getpwnam("nobody");
    if (nobody == nullptr) GTEST_SKIP() << "no user nobody to run the program without privileges";
    options.user = RunAs{nobody->pw_uid, nobody->pw_gid};
  }
  const auto unreadable = [](const char* name) {
    return [name](const fs::path& board) {
      twoDirectories(board);
      writeFile(board / "DIR1", entry("B.ZIP", "99") + "\r\n");
      fs::permissions(board / name, fs::perms::none);
    };
  };
  const std::vector<EndToEndRow> rows = {
      {"listing", unreadable("DIR1"), kOddListingBody,
       "voltally: DIR1: permission to read /board/DIR1 is denied, so the directory gets a line "
       "of zeros\n"},
      {"list file", unreadable("DIRLIST"), kListMissingBody,
       "voltally: DIRLIST: permission to read /board/DIRLIST is denied, so the report shows "
       "\"DIRLIST file was not found \" and no directory\n"},
      {"configuration", unreadable("VOLTALLY.CFG"),
       "VOLTALLY.CFG File was not found in current directory.\r\n" + kClosing,
       "voltally: VOLTALLY.CFG: permission to read /board/VOLTALLY.CFG is denied, so the report "
       "shows only \"VOLTALLY.CFG File was not found in current directory.\"; run voltally in the "
       "folder that holds it\n"},
  };
  for (const EndToEndRow& row : rows) {
    SCOPED_TRACE(row.name);
    ScratchFolder scratch;
    const fs::path board = scratch.path() / "board";
    fs::create_directories(board);
    // The user must be able to enter the board and read all but the one file.
    fs::permissions(scratch.path(),
                    fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    row.set_up(board);
    ProgramRun run = runProgram(board, options);
    if (run.exited && run.exit_status >= kCannotBecomeUser) {
      GTEST_SKIP() << "user nobody cannot run " << VOLTALLY_BINARY << " in " << board << " (status "
                   << run.exit_status << ")";
    }
    expectEnd(run, row, scratch.path());
  }
}

// --- Texts at the size limit ------------------------------------------------

// 344 records in exactly 32,766 bytes: record 1 and the last 85 are 96 bytes
// long, the 258 between them 95, so that the "D" that follows each of those
// moves the cutting back onto the next record. Every record is DIR99, left
// out, but the last: DIR7, whose bytes end the text.
std::string listOf32766Bytes() {
  std::string list = record("DIR99", "First");
  for (int i = 0; i < 258; ++i) list += record("DIR99", "Short record").substr(0, 95);
  for (int i = 0; i < 84; ++i) list += record("DIR99", "Full record");
  list += record("DIR7", "Last of 344");
  return list;
}

TEST(FaultTest, ListFileAtTheSizeLimitOfALine) {
  const auto board = [](std::string list) {
    return [list](const fs::path& board) {
      writeFile(board / "VOLTALLY.CFG", "DIRLIST\r\nDIR99\r\n");
      writeFile(board / "DIRLIST", list);
      writeFile(board / "DIR7", entry("E.ZIP", "1000") + "\r\n");
    };
  };
  std::string whole_records;
  for (int i = 0; i < 341; ++i) whole_records += record("DIR99", "Left out");
  const std::string kTooLong =
      "voltally: DIRLIST: 32,767 bytes, 341 records: a list is read as one line of at most "
      "32,766 bytes, 341 records, so the whole list is rejected, and the report shows \"DIRLIST "
      "file was not found \" instead of any directory line\n";
  ASSERT_EQ(listOf32766Bytes().size(), 32766u);
  runRows({
      // Read whole, but the 30 bytes after record 341 start a record that
      // has no check byte.
      {"341 records and 30 bytes", board(whole_records + record("DIR7", "Cut").substr(0, 30)),
       kListMissingBody,
       "voltally: DIRLIST: 32,766 bytes, not a whole number of 96-byte records (341 records and "
       "30 bytes): the whole list is rejected, and the report shows \"DIRLIST file was not "
       "found \" instead of any directory line\n"},
      {"341 records and 31 bytes", board(whole_records + record("DIR7", "Cut").substr(0, 31)),
       kListMissingBody, kTooLong},
      {"344 records in 32,766 bytes", board(listOf32766Bytes()),
       directoryLine("7", "Last of 344", "1,000", "1,000", "1", "1") + kClosing},
      {"the same and one byte more", board(listOf32766Bytes() + "\x01"), kListMissingBody,
       kTooLong},
  });
}

TEST(FaultTest, ListingLineAtTheSizeLimit) {
  const auto board = [](std::size_t long_line) {
    return [long_line](const fs::path& board) {
      writeFile(board / "VOLTALLY.CFG", "DIRLIST\r\n");
      writeFile(board / "DIRLIST", record("DIR1", "Long line") + record("DIR2", "After it"));
      std::string line = entry("B.ZIP", "200");
      line.resize(long_line, 'x');
      writeFile(board / "DIR1",
                entry("A.ZIP", "100") + "\r\n" + line + "\r\n" + entry("C.ZIP", "300") + "\r\n");
      writeFile(board / "DIR2", entry("D.ZIP", "5") + "\r\n");
    };
  };
  runRows({
      {"32,766 bytes", board(32766),
       directoryLine("1", "Long line", "600", "600", "3", "3") +
           directoryLine("2", "After it", "5", "605", "1", "4") + kClosing},
      // The long line ends the scan: the line shows what came before it.
      {"32,767 bytes", board(32767),
       directoryLine("1", "Long line", "100", "100", "1", "1") +
           directoryLine("2", "After it", "5", "105", "1", "2") + kClosing,
       "voltally: DIR1:2: the line is longer than 32,766 bytes: the scan stops here, and the "
       "directory line shows only the 1 file and 100 bytes counted before it\n"},
  });
}

// --- Files that change while the run reads them -----------------------------

// Passes every request to a MemoryFileSystem and changes the files once the
// reads of one path reach a given count, as another program sharing them would.
class ChangingFileSystem final : public platform::FileSystem {
 public:
  ChangingFileSystem(MemoryFileSystem& files, std::string path, std::size_t after_reads,
                     std::function<void(MemoryFileSystem&)> change)
      : files_(files), path_(std::move(path)), after_reads_(after_reads), change_(change) {}

  bool changed() const { return reads_ >= after_reads_; }

  std::optional<std::string> workingDirectory() override { return files_.workingDirectory(); }
  std::string hostDrives() override { return files_.hostDrives(); }
  std::optional<std::string> driveDirectory(char letter) override {
    return files_.driveDirectory(letter);
  }
  HostError listFolder(const std::string& path, std::vector<std::string>& names) override {
    return files_.listFolder(path, names);
  }
  platform::OpenedFile openReadOnly(const std::string& path) override {
    platform::OpenedFile opened = files_.openReadOnly(path);
    if (opened.error == HostError::kNone) paths_[opened.handle] = path;
    return opened;
  }
  platform::OpenedFile openKeyboard() override { return files_.openKeyboard(); }
  bool hasKeyboard() override { return files_.hasKeyboard(); }
  HostError enterRawMode(platform::FileHandle handle) override {
    return files_.enterRawMode(handle);
  }
  platform::ReadResult read(platform::FileHandle handle, char* buffer,
                            std::size_t capacity) override {
    platform::ReadResult result = files_.read(handle, buffer, capacity);
    if (paths_[handle] == path_ && ++reads_ == after_reads_) change_(files_);
    return result;
  }
  HostError close(platform::FileHandle handle) override {
    paths_.erase(handle);
    return files_.close(handle);
  }
  platform::EntryStatus inspect(const std::string& path) override { return files_.inspect(path); }
  platform::FileAtPath openIfFile(const std::string& path) override {
    platform::FileAtPath found = files_.openIfFile(path);
    if (found.opened.error == HostError::kNone) paths_[found.opened.handle] = path;
    return found;
  }

 private:
  MemoryFileSystem& files_;
  std::string path_;
  std::size_t after_reads_;
  std::function<void(MemoryFileSystem&)> change_;
  std::size_t reads_ = 0;
  std::map<platform::FileHandle, std::string> paths_;
};

// 28 bytes a line; line i gives a size of 10 * i.
constexpr std::size_t kLineLength = 28;
std::string listingOfLines(int first, int count) {
  std::string listing;
  for (int i = first; i < first + count; ++i) {
    std::string name = "F" + std::string(i < 10 ? "0" : "") + std::to_string(i) + ".ZIP";
    listing += entry(name, std::to_string(10 * i)) + "  abc\r\n";
  }
  return listing;
}

// A header line long enough that the first refill of a listing that goes on
// with listingOfLines(1, ...) ends 10 bytes into a line, after "Fnnnn.ZIP ".
std::string headerThatCutsTheFirstRefill() {
  constexpr std::size_t kCutInto = 10;
  std::size_t length = (InputChannel::kDiskBufferSize - kCutInto) % kLineLength;
  if (length < 2) length += kLineLength;
  return std::string(length - 2, '=') + "\r\n";
}

// 1234567 as "1,234,567".
std::string withCommas(long long value) {
  const std::string digits = std::to_string(value);
  std::string grouped;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) grouped += ',';
    grouped += digits[i];
  }
  return grouped;
}

TEST(FaultTest, FilesChangedWhileTheRunReadsThem) {
  // The listing truncated after its first refill: the lines whole in it,
  // and the cut line.
  const std::string header = headerThatCutsTheFirstRefill();
  const long long whole = (InputChannel::kDiskBufferSize - header.size()) / kLineLength;
  const std::string cut_listing = header + listingOfLines(1, static_cast<int>(whole) + 30);
  ASSERT_EQ(cut_listing.substr(InputChannel::kDiskBufferSize - 10, 10),
            "F" + std::to_string(whole + 1) + ".ZIP ");
  const std::string cut_bytes = withCommas(10 * whole * (whole + 1) / 2);
  const std::string cut_files = withCommas(whole + 1);
  struct Row {
    const char* name;
    const char* watched;  // the path whose reads are counted
    std::size_t after_reads;
    std::function<void(MemoryFileSystem&)> change;
    std::string listing;  // of DIR1
    std::string body;
  };
  const Row kRows[] = {
      {"listing removed before its turn", "/DIRLIST", 1,
       [](MemoryFileSystem& files) { files.failOpen("/DIR2", HostError::kFileNotFound); },
       listingOfLines(1, 2),
       directoryLine("1", "Changing", "30", "30", "2", "2") +
           directoryLine("2", "After it", "0", "30", "0", "2") + kClosing},
      // The rest of the cut line is gone: what was read of it still counts,
      // and a line shorter than 16 bytes adds no size.
      {"listing truncated while read", "/DIR1", 1,
       [](MemoryFileSystem& files) { files.bytes("/DIR1").resize(100); }, cut_listing,
       directoryLine("1", "Changing", cut_bytes, cut_bytes, cut_files, cut_files) +
           directoryLine("2", "After it", "5", withCommas(10 * whole * (whole + 1) / 2 + 5), "1",
                         withCommas(whole + 2)) +
           kClosing},
      {"listing grown while read", "/DIR1", 1,
       [](MemoryFileSystem& files) { files.bytes("/DIR1") += listingOfLines(3, 2); },
       listingOfLines(1, 2),
       directoryLine("1", "Changing", "100", "100", "4", "4") +
           directoryLine("2", "After it", "5", "105", "1", "5") + kClosing},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    MemoryFileSystem files;
    files.addFile("/VOLTALLY.CFG", "DIRLIST\r\n");
    files.addFile("/DIRLIST", record("DIR1", "Changing") + record("DIR2", "After it"));
    files.addFile("/DIR1", row.listing);
    files.addFile("/DIR2", entry("D.ZIP", "5") + "\r\n");
    ChangingFileSystem changing(files, row.watched, row.after_reads, row.change);
    platform::MemoryStandardOutput output;
    platform::MemoryKeyboard keyboard;
    InputChannels channels(changing);
    ConsoleWriter console(output, nullptr);
    RunDriver driver(console, channels, keyboard);
    EXPECT_EQ(driver.run(), 0);
    EXPECT_TRUE(changing.changed());
    EXPECT_EQ(files.openHandles(), 0u);
    EXPECT_EQ(reportBody(output.bytes()), row.body);
  }
}

// Passes every request to the host's file system; right after the host's
// first answer about `path`, the file there is replaced by a link to
// `device`, as another program could do at that moment.
class SwappingFileSystem final : public platform::FileSystem {
 public:
  SwappingFileSystem(platform::FileSystem& host, std::string path, std::string device)
      : host_(host), path_(std::move(path)), device_(std::move(device)) {}

  bool swapped() const { return swapped_; }

  std::optional<std::string> workingDirectory() override { return host_.workingDirectory(); }
  std::string hostDrives() override { return host_.hostDrives(); }
  HostError listFolder(const std::string& path, std::vector<std::string>& names) override {
    return host_.listFolder(path, names);
  }
  platform::OpenedFile openReadOnly(const std::string& path) override {
    return answered(path, host_.openReadOnly(path));
  }
  std::optional<std::string> driveDirectory(char letter) override {
    return host_.driveDirectory(letter);
  }
  platform::OpenedFile openKeyboard() override { return host_.openKeyboard(); }
  bool hasKeyboard() override { return host_.hasKeyboard(); }
  HostError enterRawMode(platform::FileHandle handle) override {
    return host_.enterRawMode(handle);
  }
  platform::ReadResult read(platform::FileHandle handle, char* buffer,
                            std::size_t capacity) override {
    return host_.read(handle, buffer, capacity);
  }
  HostError close(platform::FileHandle handle) override { return host_.close(handle); }
  platform::EntryStatus inspect(const std::string& path) override {
    return answered(path, host_.inspect(path));
  }
  platform::FileAtPath openIfFile(const std::string& path) override {
    return answered(path, host_.openIfFile(path));
  }

 private:
  template <typename Answer>
  Answer answered(const std::string& path, Answer answer) {
    if (path == path_ && !swapped_) {
      swapped_ = true;
      const std::string swap = path_ + ".swap";
      fs::create_symlink(device_, swap);
      fs::rename(swap, path_);
    }
    return answer;
  }

  platform::FileSystem& host_;
  std::string path_;
  std::string device_;
  bool swapped_ = false;
};

// The check looks at a listing and reads it: a listing replaced by a link to
// a device just after it was looked at must not get the device opened, not
// even for a moment, and what is read is the file that was looked at.
TEST(FaultTest, TheCheckNeverOpensADevicePutInPlaceOfAListing) {
  const platform::PseudoTerminal device;
  ScratchFolder scratch;
  const std::string listing = (scratch.path() / "DIR1").string();
  writeFile(listing, entry("A.ZIP", "100") + "\r\n");
  // The host notes each open of the device as it happens.
  const int opens = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(opens, 0);
  ASSERT_GE(inotify_add_watch(opens, device.slavePath().c_str(), IN_OPEN), 0);
  platform::PosixFileSystem host;
  SwappingFileSystem swapping(host, listing, device.slavePath());
  check::WatchedFileSystem watched(swapping);
  const platform::OpenedFile opened = watched.openReadOnly(listing);
  EXPECT_TRUE(swapping.swapped());
  char event[sizeof(inotify_event) + NAME_MAX + 1];
  EXPECT_LT(read(opens, event, sizeof event), 0) << "the device was opened";
  close(opens);
  ASSERT_EQ(opened.error, HostError::kNone);
  EXPECT_EQ(opened.kind, platform::FileKind::kRegularFile);
  char bytes[64];
  const platform::ReadResult got = watched.read(opened.handle, bytes, sizeof bytes);
  EXPECT_EQ(std::string(bytes, got.count), entry("A.ZIP", "100") + "\r\n");
  watched.close(opened.handle);
}

// --- Memory running out -----------------------------------------------------

#ifdef VOLTALLY_FAILING_MALLOC
std::string failingMalloc() { return std::string("LD_PRELOAD=") + VOLTALLY_FAILING_MALLOC; }

// Memory gone for good from the Nth allocation of the program on, for every
// N up to past the last one, from the very first, before the C++ runtime
// has its spare memory for exceptions: whatever it was doing, it ends by
// itself and says that memory ran out, its report whole or cut short by the
// error line, or not begun; asked for its version, it answers or says so.
TEST(FaultTest, MemoryGoneAtAnyAllocationEndsSoundly) {
  ScratchFolder scratch;
  fs::copy(fs::path(VOLTALLY_BOARDS) / "overview-road", scratch.path() / "board",
           fs::copy_options::recursive);
  fs::remove(scratch.path() / "board" / "expected-report");
  const fs::path board = scratch.path() / "board";
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{}, std::vector<std::string>{"--version"}}) {
    SCOPED_TRACE(arguments.empty() ? "the report" : arguments[0]);
    RunOptions whole_run;
    whole_run.arguments = arguments;
    // The board's DIR3 is missing: the whole report ends with status 3.
    const ProgramRun whole = runProgram(board, whole_run);
    int past_the_last = 0;
    for (int n = 1; n <= 400; ++n) {
      SCOPED_TRACE("memory gone at allocation " + std::to_string(n));
      RunOptions options = whole_run;
      options.environment = {failingMalloc(), "VOLTALLY_TEST_MALLOC_FAILS_AT=" + std::to_string(n)};
      const ProgramRun run = runProgram(board, options);
      ASSERT_TRUE(run.exited) << "signal " << run.signal_number << ": " << run.errors;
      if (run.exit_status == whole.exit_status) {
        EXPECT_EQ(run.output, whole.output);
        EXPECT_EQ(run.errors, whole.errors);
        ++past_the_last;
        continue;
      }
      EXPECT_EQ(run.exit_status, 1);
      EXPECT_EQ(run.errors, "voltally: out of memory\n");
      EXPECT_TRUE(run.output.empty() || run.output.ends_with("@XFF\r\n") ||
                  run.output.find(" in module VOLTALLY at step ") != std::string::npos)
          << run.output;
    }
    EXPECT_GT(past_the_last, 0) << "the sweep never reached past the run's last allocation";
  }
}

// A terminal of 65,535 x 65,535 beside a redirected report: the display
// keeps cells only for its own size, and where even that much memory cannot
// be had it is not drawn; either way the report is written whole.
TEST(FaultTest, ADisplayThatCannotGetItsMemoryLeavesTheReportWhole) {
  ScratchFolder scratch;
  fs::copy(fs::path(VOLTALLY_SOURCE_DIR) / "examples" / "board", scratch.path() / "board",
           fs::copy_options::recursive);
  const fs::path board = scratch.path() / "board";
  const std::string report = runProgram(board).output;
  ASSERT_NE(report.find("@XFF"), std::string::npos) << report;
  struct Row {
    const char* largest_block;  // bytes
    bool drawn;
  };
  for (const Row row : {Row{"67108864", true}, Row{"1048576", false}}) {
    SCOPED_TRACE(std::string("no block larger than ") + row.largest_block + " bytes");
    TerminalRunOptions options;
    options.output = TerminalRunOptions::Output::kFile;
    options.rows = 65535;
    options.columns = 65535;
    options.environment = {failingMalloc(),
                           std::string("VOLTALLY_TEST_MALLOC_LARGEST=") + row.largest_block};
    TerminalRun run(board, options);
    const ProgramRun ended = run.wait(std::chrono::milliseconds(10'000));
    ASSERT_FALSE(ended.timed_out);
    EXPECT_EQ(ended.exit_status, 0);
    EXPECT_EQ(ended.errors, "");
    EXPECT_EQ(run.report(), report);
    EXPECT_EQ(ended.output.find("\x1b[?7l") != std::string::npos, row.drawn) << ended.output;
  }
}

// The check's own shortage is no finding of the board: one allocation that
// fails, at each of them in turn, ends the check with the line of it on
// standard error, never with a finding that blames a file.
TEST(FaultTest, MemoryShortDuringTheCheckIsToldAsItsOwn) {
  // A board of the usual sizes, and one of many kinds of finding; memory
  // that comes back after one failure, and memory gone for good, where the
  // check's own way out must make do without it.
  for (const auto& [board, once] :
       {std::pair{"overview-road", true}, std::pair{"common-slips", true},
        std::pair{"common-slips", false}}) {
    SCOPED_TRACE(std::string(board) + (once ? ", one allocation failing" : ", memory gone"));
    ScratchFolder scratch;
    fs::copy(fs::path(VOLTALLY_BOARDS) / board, scratch.path() / "board",
             fs::copy_options::recursive);
    const std::string whole_check = readFile(fs::path(VOLTALLY_BOARDS) / board / "expected-check");
    const int expected_status = whole_check.find(" 0 problems,") == std::string::npos ? 1 : 0;
    int whole = 0;
    int short_of_memory = 0;
    for (int n = 1; n <= 3000 && whole < 5; ++n) {
      SCOPED_TRACE("memory gone at allocation " + std::to_string(n));
      RunOptions options;
      options.arguments = {"--check"};
      options.environment = {std::string("LD_PRELOAD=") + VOLTALLY_FAILING_MALLOC,
                             "VOLTALLY_TEST_MALLOC_FAILS_AT=" + std::to_string(n)};
      if (once) options.environment.push_back("VOLTALLY_TEST_MALLOC_FAILS_ONCE=1");
      const ProgramRun run = runProgram(scratch.path() / "board", options);
      if (run.signal_number == SIGABRT) continue;  // the C++ runtime's own, before main
      ASSERT_TRUE(run.exited) << "signal " << run.signal_number << ": " << run.errors;
      if (run.errors.empty()) {
        EXPECT_EQ(run.exit_status, expected_status);
        EXPECT_EQ(withoutFolder(run.output, scratch.path()), whole_check);
        ++whole;
        continue;
      }
      EXPECT_EQ(run.exit_status, 1);
      ASSERT_EQ(run.errors, "voltally: out of memory\n");
      EXPECT_EQ(run.output, "");
      ++short_of_memory;
    }
    EXPECT_GT(short_of_memory, 0);
    EXPECT_GT(whole, 0) << "the sweep never reached past the check's last allocation";
  }
}
#endif

// --- An interrupt while the run waits for keys ------------------------------

// The list file is the keyboard: reading it waits for keys in raw mode, with
// the display drawn, which is where an operator would press Ctrl-C (or a
// shutdown send SIGTERM).
TEST(FaultTest, InterruptGivesTheTerminalItsModesBack) {
  const int kSignals[] = {SIGINT, SIGTERM};
  for (int signal_number : kSignals) {
    SCOPED_TRACE(strsignal(signal_number));
    ScratchFolder scratch;
    writeFile(scratch.path() / "VOLTALLY.CFG", "KYBD:\r\n");
    TerminalRun run(scratch.path());
    ASSERT_EQ(run.modeAtStart().c_lflag & (ICANON | ECHO), tcflag_t{ICANON | ECHO});
    ASSERT_TRUE(run.waitForRawMode(std::chrono::milliseconds(10'000)))
        << "the program never read the keyboard";
    run.sendSignal(signal_number);
    ProgramRun ended = run.wait(std::chrono::milliseconds(10'000));
    ASSERT_FALSE(ended.timed_out);
    EXPECT_EQ(ended.signal_number, signal_number);
    EXPECT_EQ(ended.errors, "");

    const struct termios before = run.modeAtStart();
    const struct termios after = run.mode();
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    EXPECT_EQ(after.c_iflag, before.c_iflag);
    EXPECT_EQ(after.c_cflag, before.c_cflag);
    EXPECT_EQ(after.c_cc[VMIN], before.c_cc[VMIN]);
    EXPECT_EQ(after.c_cc[VTIME], before.c_cc[VTIME]);
    // Autowrap was switched off when the display was taken over; after the
    // report's opening lines, autowrap and the cursor come back.
    const std::string& drawn = ended.output;
    const std::size_t taken_over = drawn.rfind("\x1b[?7l");
    const std::size_t rule = drawn.rfind("\xe2\x94\x80");  // the rule line's last glyph
    ASSERT_NE(taken_over, std::string::npos) << drawn;
    ASSERT_NE(rule, std::string::npos) << drawn;
    const std::string after_opening = drawn.substr(std::max(taken_over, rule));
    EXPECT_NE(after_opening.find("\x1b[?7h"), std::string::npos) << after_opening;
    EXPECT_NE(after_opening.find("\x1b[?25h"), std::string::npos) << after_opening;
  }
}

}  // namespace
}  // namespace voltally::testing
