// The docs show what the program writes: the sample report in README.md,
// after the marker line "<!-- sample report -->", is the program's report for
// examples/board/ as the operator sees it (code page 437 in UTF-8, LF line
// ends); each sample check, after a marker "<!-- sample check: BOARD in
// FOLDER -->", is what voltally --check prints for BOARD placed in FOLDER; and
// the message lines that README.md and the manual page explain are the ones
// the program writes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "program_run.h"
#include "report/code_page_437.h"

namespace voltally::testing {
namespace {

namespace fs = std::filesystem;

constexpr const char* kSampleMarker = "<!-- sample report -->\n";
constexpr const char* kFence = "```";

// The first fenced block after `marker`, without its fence lines; empty when
// there is no whole block after it.
std::string blockAfter(const std::string& readme, std::size_t marker) {
  const std::size_t open = readme.find(kFence, marker);
  if (open == std::string::npos) return "";
  const std::size_t body = readme.find('\n', open);
  if (body == std::string::npos) return "";
  const std::size_t close = readme.find(std::string("\n") + kFence, body);
  if (close == std::string::npos) return "";
  return readme.substr(body + 1, close - body);
}

// The first fenced block after the marker; empty when there is no marker.
std::string sampleBlock(const std::string& readme) {
  const std::size_t marker = readme.find(kSampleMarker);
  if (marker == std::string::npos) return "";
  return blockAfter(readme, marker);
}

// CR LF to LF, every other byte to the glyph the display shows for it.
std::string shownAsUtf8(const std::string& report) {
  std::string shown;
  for (std::size_t i = 0; i < report.size(); ++i) {
    if (report[i] == '\r' && i + 1 < report.size() && report[i + 1] == '\n') continue;
    if (report[i] == '\n') {
      shown += '\n';
      continue;
    }
    shown += glyphUtf8(static_cast<std::uint8_t>(report[i]));
  }
  return shown;
}

TEST(ReadmeSampleTest, ShownAsUtf8TurnsCodePage437IntoTheDisplayedText) {
  EXPECT_EQ(shownAsUtf8("@XFF\r\n\xC4\xC4 1) \xB3\r\n"), "@XFF\n\u2500\u2500 1) \u2502\n");
}

TEST(ReadmeSampleTest, SampleReportIsWhatTheProgramWritesForTheExampleBoard) {
  const std::string sample = sampleBlock(readFile(fs::path(VOLTALLY_SOURCE_DIR) / "README.md"));
  ASSERT_NE(sample, "") << "README.md has no fenced block after " << kSampleMarker;
  ScratchFolder scratch;
  fs::copy(fs::path(VOLTALLY_SOURCE_DIR) / "examples" / "board", scratch.path() / "board",
           fs::copy_options::recursive);
  ProgramRun run = runProgram(scratch.path() / "board");
  ASSERT_TRUE(run.exited);
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.errors, "");
  EXPECT_EQ(shownAsUtf8(run.output), sample);
}

TEST(ReadmeSampleTest, SampleChecksAreWhatTheProgramPrintsForTheirBoards) {
  constexpr std::string_view kCheckMarker = "<!-- sample check: ";
  const std::string readme = readFile(fs::path(VOLTALLY_SOURCE_DIR) / "README.md");
  int samples = 0;
  for (std::size_t marker = readme.find(kCheckMarker); marker != std::string::npos;
       marker = readme.find(kCheckMarker, marker + 1)) {
    // "<!-- sample check: examples/board in /srv/board/drive_c/pcb -->"
    const std::size_t from = marker + kCheckMarker.size();
    const std::string what = readme.substr(from, readme.find(" -->", from) - from);
    const std::size_t in = what.find(" in /");
    ASSERT_NE(in, std::string::npos) << what;
    const std::string board = what.substr(0, in);
    const std::string folder = what.substr(in + 5);
    SCOPED_TRACE(board);
    ++samples;
    ScratchFolder scratch;
    const fs::path placed = scratch.path() / folder;
    fs::create_directories(placed.parent_path());
    fs::copy(fs::path(VOLTALLY_SOURCE_DIR) / board, placed, fs::copy_options::recursive);
    fs::remove(placed / "expected-report");
    fs::remove(placed / "expected-check");
    RunOptions options;
    options.arguments = {"--check"};
    ProgramRun run = runProgram(placed, options);
    std::string shown = run.output;
    const std::string scratch_path = scratch.path().string();
    std::string dos_path = scratch_path;
    std::replace(dos_path.begin(), dos_path.end(), '/', '\\');
    for (const std::string& path : {scratch_path, dos_path}) {
      for (std::size_t at; (at = shown.find(path)) != std::string::npos;)
        shown.erase(at, path.size());
    }
    EXPECT_EQ(shown, blockAfter(readme, marker));
    EXPECT_EQ(run.exit_status, shown.find(", 0 problems, ") != std::string::npos ? 0 : 1);
  }
  EXPECT_GE(samples, 2);
}

// The README's words with every run of blanks and line ends as one blank.
std::string asOneLine(const std::string& text) {
  std::string line;
  for (char byte : text) {
    const bool blank = byte == ' ' || byte == '\n';
    if (!blank) {
      line += byte;
    } else if (!line.empty() && line.back() != ' ') {
      line += ' ';
    }
  }
  return line;
}

// What the README says a run leaves of a terminal that had automatic
// wrapping off and the cursor hidden before it is what tmux finds after it.
TEST(ReadmeSampleTest, TheTerminalIsLeftAsTheReadmeSays) {
  if (!haveTmux()) GTEST_SKIP() << "tmux is not installed, so no real terminal can be driven";
  ScratchFolder scratch;
  fs::copy(fs::path(VOLTALLY_SOURCE_DIR) / "examples" / "board", scratch.path() / "board",
           fs::copy_options::recursive);
  const TerminalScreen shown =
      runInTmux(scratch.path() / "board", 25, 80, {}, "printf '\\033[?7l\\033[?25l'");
  ASSERT_TRUE(shown.ended) << "the program did not end";
  const std::string after =
      std::string(shown.autowrap ? "automatic wrapping on" : "automatic wrapping off") + " and " +
      (shown.cursor_visible ? "the cursor shown" : "the cursor hidden");
  const std::string readme = asOneLine(readFile(fs::path(VOLTALLY_SOURCE_DIR) / "README.md"));
  EXPECT_NE(readme.find("A terminal that had automatic wrapping off and the cursor hidden before "
                        "the run has " +
                        after + " after it"),
            std::string::npos)
      << after;
}

std::vector<std::string> reportLines(const std::string& report) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = report.find("\r\n", start)) != std::string::npos; start = end + 2) {
    lines.push_back(report.substr(start, end - start));
  }
  return lines;
}

TEST(ReadmeSampleTest, MessageLinesAreTheOnesTheDocsExplain) {
  // A board under tests/boards/ that ends in a message line, where that line
  // stands, and the list file name that README.md writes as <name>.
  struct Row {
    const char* board;
    int line;  // from the start of the report; -1 for the last line
    std::string list_file_name;
    bool in_manual_page;  // word for word in man/voltally.1 as well
  };
  const Row kRows[] = {
      // board                  line  list file name  in manual page
      {"configuration-missing", 7, "", true},
      {"list-missing", 7, "NOLIST.LST", false},
      {"type-mismatch", -1, "", true},
  };
  const fs::path source(VOLTALLY_SOURCE_DIR);
  const std::string readme = readFile(source / "README.md");
  const std::string manual_page = readFile(source / "man" / "voltally.1");
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.board);
    ScratchFolder scratch;
    fs::copy(fs::path(VOLTALLY_BOARDS) / row.board, scratch.path() / "board",
             fs::copy_options::recursive);
    const std::vector<std::string> lines = reportLines(runProgram(scratch.path() / "board").output);
    ASSERT_GT(lines.size(), 7u);
    std::string message = row.line < 0 ? lines.back() : lines[row.line];
    if (!row.list_file_name.empty()) {
      ASSERT_EQ(message.rfind(row.list_file_name, 0), 0u) << message;
      message.replace(0, row.list_file_name.size(), "<name>");
    }
    EXPECT_NE(readme.find("`" + message + "`"), std::string::npos) << message;
    if (row.in_manual_page) {
      EXPECT_NE(manual_page.find(message), std::string::npos) << message;
    }
  }
}

}  // namespace
}  // namespace voltally::testing
