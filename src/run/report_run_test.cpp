/*
 * Runs the report over a small board in memory, to standard output and into a replacement file,
 * and compares the exit status, the lines on standard error and what became of the target. The
 * board decides whether a problem arises, the output whether bytes are lost, and the replacement
 * whether the commit succeeds, so a row can set each cause by itself. A Replacement is filled in
 * through the MemoryReplacementFile, which is gone when the run returns, and is read by the test
 * afterwards.
 */
#include "run/report_run.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "check/board_check.h"
#include "platform/replacement_file.h"
#include "testing/list_record.h"
#include "testing/memory_file_system.h"
#include "testing/memory_keyboard.h"
#include "testing/memory_standard_output.h"

namespace voltally {
namespace {

using platform::MemoryStandardOutput;
using platform::WriteOutcome;

const WriteOutcome kDiskFull{WriteOutcome::Kind::kLost, platform::HostError::kFailure,
                             "No space left on device"};

// What became of a MemoryReplacementFile, kept by the test as the file goes
// with the run.
struct Replacement {
  // Old contents that no report here equals, so a target left alone can be told from a replaced
  // one.
  std::string target = "yesterday";
  std::string commit_failure;  // what commit() answers; empty for success
  MemoryStandardOutput output;
  std::string ended = "neither";
};

// A replacement whose target is a string: commit() puts the new bytes there
// unless told to fail.
class MemoryReplacementFile final : public platform::ReplacementFile {
 public:
  explicit MemoryReplacementFile(Replacement& record) : record_(record) {}

  platform::StandardOutput& output() override { return record_.output; }
  std::string commit() override {
    // Set before the outcome is looked at, so a commit that fails also reads "committed"; the
    // untouched target shows the difference.
    record_.ended = "committed";
    if (record_.commit_failure.empty()) record_.target = record_.output.bytes();
    return record_.commit_failure;
  }
  void discard() override { record_.ended = "discarded"; }

 private:
  Replacement& record_;
};

// DIR1 counts a file; a row may take DIR2's listing away.
struct Board {
  explicit Board(bool dir2_missing) {
    files.addFile("/VOLTALLY.CFG", "DIRLIST\r\n");
    // DIR2 stays in the list either way. With its file absent the run has a problem to tell; with
    // an empty one the listing is read to its end and there is none.
    files.addFile("/DIRLIST", listRecord("DIR1", "One") + listRecord("DIR2", "Two"));
    files.addFile("/DIR1", "A.ZIP            1000\r\n");
    if (!dir2_missing) files.addFile("/DIR2", "");
  }
  platform::MemoryFileSystem files;
  platform::MemoryKeyboard keyboard;
};

const std::string kDir2Missing =
    "voltally: DIR2: there is no file /DIR2, so the directory gets a line of zeros; a new "
    "directory needs an empty listing there\n";

TEST(ReportRunTest, TheStatusTellsWhetherTheReportIsTheBoards) {
  struct Row {
    const char* name;
    bool dir2_missing;
    bool disk_full;
    int status;
    std::string errors;
  };
  const Row kRows[] = {
      {"the board's", false, false, 0, ""},
      {"a listing missing", true, false, 3, kDir2Missing},
      // A report not written whole says only that.
      {"output lost", true, true, 1,
       "voltally: the report could not be written whole: No space left on device\n"},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    Board board(row.dir2_missing);
    MemoryStandardOutput output;
    // The first 100 bytes get out and the rest are lost. That row also lacks DIR2, but runOver
    // returns the driver's 1 before it looks at the problems, so no line about DIR2 is written.
    if (row.disk_full) output.failFrom(100, kDiskFull);
    EXPECT_EQ(runReport({output, nullptr, board.keyboard, board.files}), row.status);
    EXPECT_EQ(output.diagnostics(), row.errors);
    EXPECT_EQ(board.files.openHandles(), 0u);
  }
}

// The lines on standard error are the check's problems in its very words,
// a device's name with its one colon.
TEST(ReportRunTest, ProblemLinesAreTheChecksOwn) {
  Board board(true);
  board.files.addFile("/DIRLIST", listRecord("DIR1", "One") + listRecord("DIR2", "Two") +
                                      listRecord("KYBD:", "Keys"));
  MemoryStandardOutput output;
  EXPECT_EQ(runReport({output, nullptr, board.keyboard, board.files}), 3);
  std::string expected;
  const std::string checked = checkBoard(board.files).text;
  for (std::size_t at = 0, end = 0; at < checked.size(); at = end + 1) {
    end = checked.find('\n', at);
    const std::string line = checked.substr(at, end - at);
    // A line such as "DIR2: problem: there is no file" turns into "voltally: DIR2: there is no
    // file": the 11 characters of the marker shrink to ": ". Lines without the marker, such as the
    // closing counts, are passed over.
    const std::size_t kind = line.find(": problem: ");
    if (kind == std::string::npos) continue;
    expected += "voltally: " + line.substr(0, kind) + ": " + line.substr(kind + 11) + "\n";
  }
  // Without this the comparison below could hold with no device line in it at all. A doubled
  // colon, "KYBD:: ", would not match.
  EXPECT_NE(expected.find("voltally: KYBD: "), std::string::npos) << checked;
  EXPECT_EQ(output.diagnostics(), expected);
}

TEST(ReportRunTest, TheTargetIsReplacedOnlyByTheBoardsReport) {
  struct Row {
    const char* name;
    bool dir2_missing;
    bool disk_full;
    std::string commit_failure;
    int status;
    bool replaced;
    std::string ended;
    std::string errors;  // on both outputs' standard error
  };
  const std::string kKept = "voltally: STATS.TXT is kept as it was, as the new report ";
  const Row kRows[] = {
      {"the board's", false, false, "", 0, true, "committed", ""},
      {"a listing missing", true, false, "", 3, false, "discarded",
       kDir2Missing + kKept + "is not the board's\n"},
      {"output lost", false, true, "", 1, false, "discarded",
       "voltally: the report could not be written whole: No space left on device\n" + kKept +
           "could not be written whole\n"},
      {"the replace fails", false, false, "Read-only file system", 1, false, "committed",
       "voltally: STATS.TXT could not be replaced (Read-only file system), so it is kept as it "
       "was\n"},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    Board board(row.dir2_missing);
    MemoryStandardOutput standard;
    Replacement replacement;
    replacement.commit_failure = row.commit_failure;
    // The failure is set on the new file's output, where the report goes; standard can still take
    // the lines about the target.
    if (row.disk_full) replacement.output.failFrom(100, kDiskFull);
    const ReplacementMaker make = [&](const std::string& name, std::string&) {
      EXPECT_EQ(name, "STATS.TXT");
      return std::make_unique<MemoryReplacementFile>(replacement);
    };
    const int status =
        runReportInto("STATS.TXT", make, {standard, nullptr, board.keyboard, board.files});
    EXPECT_EQ(status, row.status);
    EXPECT_EQ(replacement.ended, row.ended);
    // The console writer reports lost bytes on the new file's output, while runOver and
    // runReportInto write their lines to standard. Joined in this order, they read as they arose.
    EXPECT_EQ(replacement.output.diagnostics() + standard.diagnostics(), row.errors);
    EXPECT_EQ(standard.bytes(), "");  // standard output is not used
    if (row.replaced) {
      EXPECT_NE(replacement.target.find(" 1) One"), std::string::npos) << replacement.target;
    } else {
      EXPECT_EQ(replacement.target, "yesterday");
    }
  }
}

// The reason names the folder from the command line: its control bytes
// reach the terminal only as glyphs.
TEST(ReportRunTest, NoNewFileNoRun) {
  Board board(false);
  MemoryStandardOutput standard;
  const ReplacementMaker make = [](const std::string&, std::string& reason) {
    reason = "no new file can be made in /srv\x1b[2J: Permission denied";
    return std::unique_ptr<platform::ReplacementFile>();
  };
  // The byte 0x1b stands in both the target and the reason. Each passes through shownHostPath on
  // its own, so U+2190 is expected twice; the null file makes the status 1 before a run starts.
  EXPECT_EQ(runReportInto("/srv\x1b[2J/STATS.TXT", make,
                          {standard, nullptr, board.keyboard, board.files}),
            1);
  EXPECT_EQ(standard.diagnostics(),
            "voltally: cannot write /srv\u2190[2J/STATS.TXT: no new file can be made in "
            "/srv\u2190[2J: Permission denied\n");
  EXPECT_EQ(board.files.openHandles(), 0u);
}

}  // namespace
}  // namespace voltally
