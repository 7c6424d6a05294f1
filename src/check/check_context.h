// CheckContext is what the parts of a board's check share: the host as the
// check watches it, the input channels over it, the run state that the
// stages fill as they would for the report, and the findings so far.
// checkBoard() makes one; the parts of the check fill it in order.
#pragma once

#include <cstdint>
#include <map>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "check/watched_file_system.h"
#include "input/drive_map.h"
#include "input/input_channels.h"
#include "tally/run_state.h"

namespace voltally::check {

// The line feeds in `bytes` that follow no carriage return: where a file was
// saved with LF line ends.
inline std::int64_t loneLineFeeds(std::string_view bytes) {
  std::int64_t count = 0;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\n' && (i == 0 || bytes[i - 1] != '\r')) ++count;
  }
  return count;
}

// The check's own shortage of memory is nothing the board did: a signal of
// it goes on as std::bad_alloc, for the command to tell as it is. Every
// catch of a RunError in the check calls it first.
inline void passOnShortage(const RunError& signal) {
  if (signal.code() == ErrorCode::kOutOfMemory || signal.code() == ErrorCode::kOutOfStringSpace) {
    throw std::bad_alloc();
  }
}

// What `operation` returns, with a shortage that is signalled outside the
// parts' own catches (a text made on the way out of one) passed on too: the
// way into the check.
template <typename Operation>
auto shortageAsItsOwn(Operation&& operation) {
  try {
    return operation();
  } catch (const RunError& signal) {
    passOnShortage(signal);
    throw;
  }
}

// The first bytes of a file of the board that the watcher keeps while a part
// of the check reads it: enough to tell what a file's bytes say.
inline constexpr std::size_t kKeptBytes = std::size_t{64} * 1024;

// The signal that `operation` raises, if any; a shortage of the check's own
// goes on (passOnShortage). The one way the check's parts take a signal.
template <typename Operation>
std::optional<RunError> signalOf(Operation&& operation) {
  try {
    operation();
    return std::nullopt;
  } catch (const RunError& signal) {
    passOnShortage(signal);
    return signal;
  }
}

// One line of the check's output: "NAME[:LINE]: problem: text" or
// "NAME[:LINE]: note: text".
struct Finding {
  std::string name;       // shown, as the board writes it
  std::int64_t line = 0;  // 0 for none
  std::string text;       // shown
  // For a finding that can tell a problem of the run (see tally/problem.h),
  // the problem; nothing for any other.
  std::optional<Problem> problem{};
  // Whether it tells a problem the run noted (settleProblems); a finding
  // that does not is a note: the report reads the board otherwise than its
  // writer meant, but the report is the board's.
  bool is_problem = false;
};

// Where a finding's line puts it, "NAME:" or "NAME:LINE:": a device name's
// own colon ("KYBD:") stands for the one after the name.
std::string findingPlace(const Finding& finding);

// The drives as the report's names find them.
struct DriveLayout {
  char current_drive = 'C';
  std::map<char, std::string> roots;  // host path of each drive's root
  // The current drive's root is a folder drive_X above the current folder,
  // rather than a root of the host.
  bool from_drive_folder = false;
  std::optional<std::string> working_directory;
  std::string current_folder;  // as an MS-DOS name, "C:\PCB"; empty when unknown
};

// The working directory and the drives as the report's names find them.
DriveLayout layOutDrives(const DriveMap& map, platform::FileSystem& files);

// A directory as the findings name it: its listing's name as the board writes
// it, or, for a blank one, the list file's name and the record's number.
std::string directoryName(const RunState& state, int record);

struct CheckContext {
  explicit CheckContext(platform::FileSystem& host)
      : files(host),
        map(files),
        channels(files),
        drives(layOutDrives(map, files)),
        code_page_437(!files.hostDrives().empty()) {}

  void add(std::string_view name, std::int64_t line, std::string text) {
    findings.push_back({std::string(name), line, std::move(text)});
  }
  // A finding that tells `problem`.
  void addProblem(const Problem& problem, std::string_view name, std::int64_t line,
                  std::string text) {
    findings.push_back({std::string(name), line, std::move(text), problem});
  }
  std::string shownPath(std::string_view host_path) const;

  WatchedFileSystem files;
  // The drives as the report's channels place them, for every name the
  // check resolves beside them.
  DriveMap map;
  InputChannels channels;
  RunState state;
  std::vector<Finding> findings;
  // How many of the findings and of the state's problems settleProblems
  // has settled so far.
  std::size_t settled_findings = 0;
  std::size_t settled_problems = 0;
  DriveLayout drives;
  // A host with drive letters spells its paths in code page 437.
  bool code_page_437;
};

// A part of the check reading one file of the board: while it lasts, the
// watcher keeps the first kKeptBytes bytes that the reads deliver, of an open
// it has forgotten any earlier one before; at its end every channel is
// closed and no byte kept.
class FileReading {
 public:
  explicit FileReading(CheckContext& context) : context_(context) {
    context_.files.keepBytes(kKeptBytes);
    context_.files.forgetOpening();
  }
  ~FileReading() {
    context_.files.keepBytes(0);
    context_.channels.closeAll();
  }
  FileReading(const FileReading&) = delete;
  FileReading& operator=(const FileReading&) = delete;

 private:
  CheckContext& context_;
};

}  // namespace voltally::check
