// Fuzz harness of a whole run over a board in memory, redirected. The report
// must open with the seven opening lines and end with the closing lines (the
// rule line and "@XFF") or with the unhandled-error line (a line end, a
// message of the ErrorCode table, " in module VOLTALLY at step N", a line
// end). A run that never reached the directory stage must show its message
// line. The directory lines are checked as a sequence, one line per directory
// that the exclusion rule keeps, in table order: each must be 75 bytes with
// the fixed pieces at their columns and the description's first 19 bytes at
// columns 5-23. The check stops at the first directory whose 19 bytes hold a
// control byte (00h, 07h-0Dh, 1Ch-1Fh: a line end or a tab changes the
// number of lines, the others the columns) or whose line holds a number field
// in overflow form ("%", which can push a piece onto a line of its own),
// since from there on lines and directories no longer pair up surely.
//
// The check of the same board (voltally --check) must print quiet UTF-8 (no
// control byte but the line ends), its lines in order, as many directories
// as the report gives lines (those the exclusion rule keeps, once the report
// reaches its directory stage, and before an unhandled signal ends it), and a
// problem exactly when the run noted one: when the report run exits with 3.
//
// Input: see testing/fuzz_board.h.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "check/board_check.h"
#include "input/input_channels.h"
#include "report/console_writer.h"
#include "run/run_driver.h"
#include "tally/exclusion_rule.h"
#include "testing/fuzz_board.h"
#include "testing/memory_file_system.h"
#include "testing/memory_keyboard.h"
#include "testing/memory_standard_output.h"
#include "text/run_error.h"

namespace {

using namespace std::string_literals;
using voltally::RunState;

const std::string kRule(75, '\xC4');
const std::string kOpening =
    "           PCBoard  FILE  DIRectory  Byte  and # of Files  Statistics\r\n"
    "           by Quillon \xC4 Marrowgate BBS  Version 1.5  02/15/92\r\n"
    "           Latest Updates available at Copper Kettle BBS (555) 555-0142\r\n"
    "@X00@X1F\r\n"
    "DIR      Description        Bytes Used     Bytes Used   Number   # of Files\r\n"
    " ##       for  DIR           for  DIR      Sub--Total  of Files  Sub--Total\r\n" +
    kRule + "\r\n";
const std::string kClosing = kRule + "\r\n@XFF\r\n";
const std::string kConfigurationMissing =
    "VOLTALLY.CFG File was not found in current directory.\r\n";
const std::string kListMissingEnd = " file was not found \r\n";

[[noreturn]] void fail(const std::string& what, const std::string& report) {
  std::fprintf(stderr, "%s\n--- report ---\n%s\n", what.c_str(), report.c_str());
  std::abort();
}

bool endsWith(std::string_view text, std::string_view end) {
  return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

// The messages of every code; a value outside the closed enum has no message
// of its own, so the table's fallback is left out.
std::set<std::string, std::less<>> errorMessages() {
  std::set<std::string, std::less<>> messages;
  const std::string_view fallback = voltally::errorMessage(static_cast<voltally::ErrorCode>(0));
  for (int code = 1; code <= 255; ++code) {
    const std::string_view message = voltally::errorMessage(static_cast<voltally::ErrorCode>(code));
    if (message != fallback) messages.emplace(message);
  }
  return messages;
}

// The length of the unhandled-error line at the end of `report` (its
// leading line end included), or 0 when the report does not end with one.
std::size_t unhandledLineLength(std::string_view report) {
  static const std::set<std::string, std::less<>> kMessages = errorMessages();
  if (!endsWith(report, "\r\n")) return 0;
  std::string_view rest = report.substr(0, report.size() - 2);
  const std::size_t start = rest.rfind("\r\n");
  if (start == std::string_view::npos) return 0;
  const std::string_view line = rest.substr(start + 2);
  constexpr std::string_view kLocation = " in module VOLTALLY at step ";
  const std::size_t location = line.rfind(kLocation);
  if (location == std::string_view::npos) return 0;
  const std::string_view step = line.substr(location + kLocation.size());
  if (step.size() != 1 || step[0] < '1' || step[0] > '8') return 0;
  if (kMessages.count(line.substr(0, location)) == 0) return 0;
  return report.size() - start;
}

bool isControlByte(unsigned char byte) {
  return byte == 0x00 || (byte >= 0x07 && byte <= 0x0D) || (byte >= 0x1C && byte <= 0x1F);
}

void checkDirectoryLine(std::string_view line, std::string_view shown, const std::string& report) {
  const bool layout = line.size() == 75 && line.substr(2, 2) == ") " &&
                      line.substr(4, 19) == shown && line[23] == ' ' &&
                      line.substr(37, 3) == "  (" && line.substr(53, 2) == ") " &&
                      line.substr(62, 3) == "  (" && line[74] == ')';
  if (!layout) fail("directory line out of layout: [" + std::string(line) + "]", report);
}

// `body`: the report between the opening and the closing (or unhandled-error)
// lines of a run that reached the directory stage.
void checkDirectoryLines(std::string_view body, const RunState& state, bool unhandled,
                         const std::string& report) {
  const int last = std::min<int>(state.current_index, state.record_count);
  for (int index = 1; index <= last; ++index) {
    const voltally::DirectoryRecord& record = state.directories.record(index);
    if (voltally::isExcluded(record.file_name, state.exclusions, state.item_count)) continue;
    const std::string_view shown = std::string_view(record.description).substr(0, 19);
    for (unsigned char byte : shown) {
      if (isControlByte(byte)) return;
    }
    const std::size_t end = body.find("\r\n");
    if (end == std::string_view::npos) {
      // An unhandled signal comes before the line of the directory it hit.
      if (unhandled && index == state.current_index) return;
      fail("fewer directory lines than directories", report);
    }
    const std::string_view line = body.substr(0, end);
    body.remove_prefix(end + 2);
    if (line.empty() || line[0] == '%') return;
    if (line.size() >= 23 && line.substr(23).find('%') != std::string_view::npos) return;
    checkDirectoryLine(line, shown, report);
  }
  if (!body.empty()) fail("more lines than directories", report);
}

void checkReport(const std::string& report, const RunState& state) {
  if (report.compare(0, kOpening.size(), kOpening) != 0) fail("opening lines wrong", report);
  std::string_view rest = std::string_view(report).substr(kOpening.size());
  bool unhandled = false;
  if (endsWith(rest, kClosing)) {
    rest.remove_suffix(kClosing.size());
  } else if (const std::size_t length = unhandledLineLength(rest)) {
    rest.remove_suffix(length);
    unhandled = true;
  } else {
    fail("neither closing lines nor an unhandled-error line at the end", report);
  }
  if (state.current_index == 0) {
    // The run ended before the directory stage, through a message line.
    if (unhandled) fail("unhandled signal before the directory stage", report);
    if (rest != kConfigurationMissing && !endsWith(rest, kListMissingEnd)) {
      fail("no message line for a run that ended early", report);
    }
    return;
  }
  checkDirectoryLines(rest, state, unhandled, report);
}

// Whether `text` is UTF-8 of whole characters with no C0 control but the
// line feed, no DEL and no C1 control.
bool isQuietUtf8(std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    const auto lead = static_cast<unsigned char>(text[at]);
    const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    if ((lead >= 0x80 && lead < 0xC2) || at + length > text.size()) return false;
    std::uint32_t code = length == 1 ? lead : lead & (0x3F >> (length - 1));
    for (std::size_t i = 1; i < length; ++i) {
      const auto next = static_cast<unsigned char>(text[at + i]);
      if ((next & 0xC0) != 0x80) return false;
      code = code << 6 | (next & 0x3F);
    }
    if ((code < 0x20 && code != '\n') || (code >= 0x7F && code < 0xA0)) return false;
    at += length;
  }
  return true;
}

void checkCheck(const voltally::CheckOutcome& checked, const RunState& state,
                const std::string& report) {
  const std::string& text = checked.text;
  if (!isQuietUtf8(text)) fail("the check's output is not quiet UTF-8:\n" + text, report);
  if (text.empty() || text.back() != '\n') fail("the check's output ends early", report);
  const auto lines = static_cast<int>(std::count(text.begin(), text.end(), '\n'));
  // The drive of the root and the current folder, the findings, the count.
  if (lines != checked.problems + checked.notes + 3) {
    fail("the check's lines do not add up:\n" + text, report);
  }
  if ((checked.problems > 0) != !state.problems.empty()) {
    fail("the check's problems are not the run's:\n" + text, report);
  }
  // An unhandled signal at a directory ends the report before its line.
  bool ended_at_a_directory = false;
  for (const voltally::Problem& problem : state.problems) {
    ended_at_a_directory =
        ended_at_a_directory ||
        (problem.kind == voltally::ProblemKind::kEndedEarly && problem.record > 0);
  }
  const int shown = ended_at_a_directory ? state.current_index - 1 : state.record_count;
  int kept = 0;
  if (state.current_index > 0) {
    for (int index = 1; index <= shown; ++index) {
      const voltally::DirectoryRecord& record = state.directories.record(index);
      if (!voltally::isExcluded(record.file_name, state.exclusions, state.item_count)) ++kept;
    }
  }
  const std::string last = text.substr(text.rfind('\n', text.size() - 2) + 1);
  const std::string expected =
      std::to_string(kept) + (kept == 1 ? " directory, " : " directories, ") +
      std::to_string(checked.problems) + (checked.problems == 1 ? " problem, " : " problems, ") +
      std::to_string(checked.notes) + (checked.notes == 1 ? " note\n" : " notes\n");
  if (last != expected) fail("the check counts other directories: " + last, report);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  voltally::platform::MemoryFileSystem files;
  if (!voltally::testing::addFuzzBoard(
          files, std::string_view(reinterpret_cast<const char*>(bytes), size))) {
    return 0;
  }

  voltally::platform::MemoryStandardOutput output;
  voltally::platform::MemoryKeyboard keyboard;
  voltally::InputChannels channels(files);
  voltally::ConsoleWriter console(output, nullptr);
  voltally::RunDriver driver(console, channels, keyboard);
  if (driver.run() != 0) fail("exit status not 0", output.bytes());
  if (files.openHandles() != 0) fail("a file left open", output.bytes());
  checkReport(output.bytes(), driver.state());
  checkCheck(voltally::checkBoard(files), driver.state(), output.bytes());
  if (files.openHandles() != 0) fail("the check left a file open", output.bytes());
  return 0;
}
