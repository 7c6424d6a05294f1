#include "check/listing_check.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <optional>

#include "check/open_failure.h"
#include "check/shown_text.h"
#include "input/dos_name.h"
#include "input/input_channel.h"
#include "report/number_field.h"
#include "report/report_writer.h"
#include "tally/directory_stage.h"
#include "tally/exclusion_rule.h"
#include "text/numeric_value.h"
#include "text/text_functions.h"

namespace voltally::check {
namespace {

constexpr std::size_t kKeptBytes = 64 * 1024;
constexpr std::int64_t kLargestLong = std::numeric_limits<std::int32_t>::max();
constexpr std::int64_t kLargestInteger = std::numeric_limits<std::int16_t>::max();
constexpr std::size_t kSizeAt = 15;  // column 16, from 0
constexpr std::size_t kSizeLength = 6;

bool isDigit(char byte) { return byte >= '0' && byte <= '9'; }

// Lines of one kind within a listing: how many, and the first.
struct Tally {
  std::int64_t count = 0;
  std::int64_t first_line = 0;
  std::string first;

  bool noteFirst(std::int64_t line) {
    if (count++ != 0) return false;
    first_line = line;
    return true;
  }
};

// The digits and commas, as the line holds them, around the first digit in
// columns 16 to 21.
std::string_view sizeAsWritten(std::string_view line) {
  const auto inNumber = [](char byte) { return isDigit(byte) || byte == ','; };
  std::size_t start = kSizeAt;
  const std::size_t field_end = std::min(line.size(), kSizeAt + kSizeLength);
  while (start < field_end && !isDigit(line[start])) ++start;
  if (start == field_end) return line.substr(kSizeAt, field_end - kSizeAt);
  std::size_t end = start;
  while (start > 0 && inNumber(line[start - 1])) --start;
  while (end < line.size() && inNumber(line[end])) ++end;
  return line.substr(start, end - start);
}

std::string columns(std::string_view line, std::string_view part) {
  const auto first = static_cast<std::int64_t>(part.data() - line.data()) + 1;
  return "columns " + withCommas(first) + " to " +
         withCommas(first + static_cast<std::int64_t>(part.size()) - 1);
}

// The size as the scan adds it, whole; it is known to be a number it takes.
std::string valueRead(std::string_view line) {
  const double value = numericValue(midView(line, kSizeAt + 1, kSizeLength));
  if (std::fabs(value) >= 1e18) return "a number of more than 18 digits";
  return withCommas(std::llround(value));
}

// A number field of the report without its padding.
std::string fieldShown(Text field) {
  field.erase(0, field.find_first_not_of(' '));
  return quoted(field);
}

class ListingScan {
 public:
  ListingScan(CheckContext& context, std::string name)
      : context_(context), name_(std::move(name)) {}

  // Reads the current record's listing; the subtotals go to the run state.
  void run();
  std::int64_t files() const { return files_; }

 private:
  void add(std::int64_t line, std::string text) {
    findings_.push_back({name_, line, std::move(text)});
  }
  // The finding that tells why the listing is not read to its end: it did
  // not open, or, with a line, its reading failed there.
  void addNotRead(std::int64_t line, std::string text) {
    const Problem problem{.kind = ProblemKind::kListingNotRead,
                          .record = context_.state.current_index,
                          .opened = line > 0};
    findings_.push_back({name_, line, std::move(text), problem});
  }
  void read();
  void noteLineFeeds(std::string_view line);
  void noteSize(std::string_view line);
  void noteUncounted(std::string_view line);
  void tellTallies();
  void tellEnd(const RunError& signal);
  void tellCtrlZ();
  std::string countedSoFar() const;

  CheckContext& context_;
  std::string name_;
  std::vector<Finding> findings_;
  std::int64_t line_ = 0;
  std::int64_t files_ = 0;
  Tally line_feeds_;
  std::int64_t lone_line_feeds_ = 0;
  Tally uncounted_;
  std::array<Tally, 5> short_sizes_;  // by ShortSize
  std::string_view current_;          // the line being counted
};

void ListingScan::noteLineFeeds(std::string_view line) {
  const auto feeds = static_cast<std::int64_t>(std::count(line.begin(), line.end(), '\n'));
  lone_line_feeds_ += feeds;
  if (line_feeds_.noteFirst(line_)) line_feeds_.first = withCommas(feeds + 1);
}

void ListingScan::noteSize(std::string_view line) {
  const ShortSize kind = shortSize(line);
  if (kind == ShortSize::kNone) return;
  Tally& tally = short_sizes_[static_cast<std::size_t>(kind)];
  if (!tally.noteFirst(line_)) return;
  const std::string_view written = sizeAsWritten(line);
  if (kind == ShortSize::kNoNumber) {
    tally.first = quoted(midView(line, kSizeAt + 1, kSizeLength));
  } else {
    tally.first =
        quoted(written) + " in " + columns(line, written) + " is read as " + valueRead(line);
  }
}

void ListingScan::noteUncounted(std::string_view line) {
  std::string_view name;
  if (namesUncountedFile(line, name) && uncounted_.noteFirst(line_))
    uncounted_.first = quoted(name);
}

void ListingScan::read() {
  for (;;) {
    const std::string_view line = context_.channels.readLine(kStageChannel);
    ++line_;
    // A line that lies in the channel's buffer holds no line feed.
    const bool joined = !context_.files.inReadBuffer(line.data()) &&
                        std::memchr(line.data(), '\n', line.size()) != nullptr;
    if (joined) noteLineFeeds(line);
    if (countsAsFileEntry(line)) {
      current_ = line;
      countFileEntry(line, context_.state);  // as the report's scan counts it
      ++files_;
      // The columns of lines run together say nothing of their own.
      if (!sizeLooksWhole(line) && !joined) noteSize(line);
    } else if (line.size() >= 5) {
      noteUncounted(line);
    }
  }
}

// What the directory line shows when the scan stops early.
std::string ListingScan::countedSoFar() const {
  if (files_ == 0) return "zeros";
  return "only the " + counted(files_, "file", "files") + " and " +
         counted(context_.state.byte_subtotal, "byte", "bytes") + " before it";
}

void ListingScan::tellTallies() {
  if (line_feeds_.count > 0) {
    add(line_feeds_.first_line, counted(lone_line_feeds_, "line feed", "line feeds") +
                                    " without a carriage return " +
                                    (lone_line_feeds_ == 1 ? "joins" : "join") +
                                    " lines as the listing is read, and a line so "
                                    "joined counts at most one file; here " +
                                    line_feeds_.first + " lines are read as one (" +
                                    counted(line_feeds_.count, "such line", "such lines") +
                                    " in all); write the listing with CR LF line ends");
  }
  if (uncounted_.count > 0) {
    add(uncounted_.first_line,
        counted(uncounted_.count, "file entry has a name", "file entries have names") +
            " whose extension is not in capitals, and " + (uncounted_.count == 1 ? "is" : "are") +
            " not counted; here " + uncounted_.first);
  }
  constexpr std::array<std::string_view, 5> kWhy = {
      "", " written with a comma, at which the number ends,", " beginning before column 16",
      " going on past column 21", ""};
  for (std::size_t kind = 1; kind < short_sizes_.size(); ++kind) {
    const Tally& tally = short_sizes_[kind];
    if (tally.count == 0) continue;
    if (kind == static_cast<std::size_t>(ShortSize::kNoNumber)) {
      add(tally.first_line, counted(tally.count, "counted line holds", "counted lines hold") +
                                " no number in columns 16 to 21 and adds 0 bytes; here " +
                                tally.first);
    } else {
      add(tally.first_line, counted(tally.count, "size", "sizes") + std::string(kWhy[kind]) +
                                (tally.count == 1 ? " is" : " are") + " read short; here " +
                                tally.first);
    }
  }
}

void ListingScan::tellCtrlZ() {
  const WatchedFileSystem::Reading& reading = context_.files.reading();
  const std::uint64_t size = context_.files.opening().status.size;
  if (!reading.ctrl_z_at) return;
  const std::uint64_t after = size > *reading.ctrl_z_at ? size - *reading.ctrl_z_at - 1 : 0;
  if (after == 0 || (!reading.data_after_ctrl_z && reading.delivered >= size)) return;
  const bool starts_line =
      reading.before_ctrl_z < 0 || reading.before_ctrl_z == '\r' || reading.before_ctrl_z == '\n';
  add(line_ + (starts_line ? 1 : 0),
      "a Ctrl-Z (1Ah), byte " + withCommas(static_cast<std::int64_t>(*reading.ctrl_z_at) + 1) +
          " of the file, ends the listing: the " +
          counted(static_cast<std::int64_t>(after), "byte", "bytes") + " after it are not read");
}

void ListingScan::tellEnd(const RunError& signal) {
  switch (signal.code()) {
    case ErrorCode::kInputPastEndOfFile:
      tellCtrlZ();
      return;
    case ErrorCode::kIllegalFunctionCall: {
      std::string text =
          "the line is longer than 32,766 bytes: the scan stops here, and the "
          "directory line shows " +
          countedSoFar();
      const std::int64_t feeds = loneLineFeeds(context_.files.reading().kept);
      if (feeds > 0 && line_ == 0) {
        text += "; its lines end in a line feed without a carriage return (" + withCommas(feeds) +
                " of them in the first " +
                withCommas(static_cast<std::int64_t>(context_.files.reading().kept.size())) +
                " bytes), so they are read as one: write the listing with CR LF line ends";
      }
      addNotRead(line_ + 1, text);
      return;
    }
    case ErrorCode::kOverflow:
    case ErrorCode::kTypeMismatch:
      break;
    default:
      addNotRead(line_ + 1, "cannot be read on (" + std::string(signal.message()) +
                                "): the scan stops here, and the directory line shows " +
                                countedSoFar());
      return;
  }
  // The size of the line just read ended the scan: the line is not counted.
  const std::string_view field = midView(current_, kSizeAt + 1, kSizeLength);
  bool unreadable = false;
  try {
    numericValue(field);
  } catch (const RunError& signal) {
    passOnShortage(signal);
    unreadable = true;
  }
  if (unreadable) {
    addNotRead(line_, "the size " + quoted(field) + " is not a number the report can take (" +
                          std::string(signal.message()) +
                          "): the scan stops here, the line is not counted, and the directory line "
                          "shows " +
                          countedSoFar());
  } else {
    addNotRead(line_, "the size " + quoted(field) + " would carry the byte subtotal past " +
                          withCommas(kLargestLong) +
                          ": the scan stops here, the line is not counted, and the directory line "
                          "shows " +
                          countedSoFar());
  }
}

void ListingScan::run() {
  context_.files.keepBytes(kKeptBytes);
  context_.files.forgetOpening();
  try {
    openDirectoryFile(context_.channels, context_.state);
  } catch (const RunError& signal) {
    passOnShortage(signal);
    const DirectoryRecord& record = context_.state.directories.record(context_.state.current_index);
    const OpenFailure failure = whyNotOpened(context_, trimRight(record.file_name), signal);
    if (failure.device) {
      add(0, failure.told("the report reads what the device gives as the listing"));
    } else {
      addNotRead(0, failure.told("the directory gets a line of zeros"));
    }
    context_.files.keepBytes(0);
    context_.channels.closeAll();
    context_.findings.insert(context_.findings.end(), findings_.begin(), findings_.end());
    return;
  }
  std::optional<RunError> ended;
  try {
    read();
  } catch (const RunError& signal) {
    passOnShortage(signal);
    ended = signal;
  }
  tellTallies();
  tellEnd(*ended);
  context_.files.keepBytes(0);
  context_.channels.closeAll();
  std::stable_sort(findings_.begin(), findings_.end(),
                   [](const Finding& a, const Finding& b) { return a.line < b.line; });
  context_.findings.insert(context_.findings.end(), findings_.begin(), findings_.end());
}

// The figures of one directory as its line shows them, and what they should
// have been.
class DirectoryFigures {
 public:
  explicit DirectoryFigures(CheckContext& context) : context_(context) {}

  void check(const std::string& name, std::int64_t files);

 private:
  void checkNumber(const std::string& name);
  void checkTotals(const std::string& name, std::int64_t files);

  CheckContext& context_;
  std::map<std::int16_t, int> numbered_;  // printed number, first record with it
  std::int64_t exact_bytes_ = 0;
  bool told_byte_total_ = false;
};

void DirectoryFigures::check(const std::string& name, std::int64_t files) {
  checkNumber(name);
  checkTotals(name, files);
}

void DirectoryFigures::checkNumber(const std::string& name) {
  const int index = context_.state.current_index;
  const Text& file_name = context_.state.directories.record(index).file_name;
  const Text number_text = directoryNumberText(file_name);
  const std::int16_t dir_at = findText(file_name, "DIR");
  Text trimmed = trimRight(file_name);
  while (!trimmed.empty() && (trimmed.back() == '\\' || trimmed.back() == '/')) trimmed.pop_back();
  const std::size_t last_part = trimmed.find_last_of("\\/:");
  std::int16_t printed = 0;
  try {
    printed = printedDirectoryNumber(file_name);
  } catch (const RunError& signal) {
    passOnShortage(signal);
    context_.addProblem(
        {.kind = ProblemKind::kEndedEarly, .record = static_cast<std::int16_t>(index)}, name, 0,
        refusedNumberText(context_.state, index, signal));
    return;
  }
  if (dir_at == 0) {
    context_.add(name, 0,
                 "holds no capital \"DIR\": its directory number is taken from its characters 3 "
                 "and 4, " +
                     quoted(number_text) + ", and printed as " + std::to_string(printed));
  } else if (last_part != std::string::npos && static_cast<std::size_t>(dir_at) <= last_part) {
    context_.add(name, 0,
                 "its directory number is taken from the first \"DIR\" in it, in " +
                     quoted(trimmed.substr(0, last_part + 1)) + ", so it reads " +
                     quoted(number_text) + " and is printed as " + std::to_string(printed));
  }
  const auto [first, fresh] = numbered_.emplace(printed, index);
  if (fresh) return;
  const Text& other = context_.state.directories.record(first->second).file_name;
  std::string text = "the directory number " + std::to_string(printed) + " is printed for " +
                     quoted(trimRight(other)) + " too";
  if (directoryMatchForm(other) == directoryMatchForm(file_name)) {
    text += ", and an exclusion that leaves out one of them leaves out both";
  }
  context_.add(name, 0, text);
}

void DirectoryFigures::checkTotals(const std::string& name, std::int64_t files) {
  RunState& state = context_.state;
  exact_bytes_ += state.byte_subtotal;
  addToRunningTotals(state.byte_subtotal, state.file_subtotal, state.running_byte_total,
                     state.running_file_total);
  if (files > kLargestInteger) {
    context_.add(name, 0,
                 counted(files, "counted file", "counted files") + ", more than the " +
                     withCommas(kLargestInteger) + " a file subtotal can hold: the line shows " +
                     fieldShown(formatNumberField(kFileSubtotalPattern, state.file_subtotal)) +
                     " files instead");
  }
  if (!told_byte_total_ && (exact_bytes_ > kLargestLong || exact_bytes_ < -kLargestLong - 1)) {
    told_byte_total_ = true;
    context_.add(name, 0,
                 "the running byte total passes " + withCommas(kLargestLong) + " here, at " +
                     withCommas(exact_bytes_) + ": the line shows " +
                     fieldShown(formatNumberField(kByteFieldPattern, state.running_byte_total)) +
                     " instead, and the lines after it go on from there");
  }
  state.byte_subtotal = 0;
  state.file_subtotal = 0;
}

}  // namespace

std::string directoryName(const RunState& state, int record) {
  const Text name = trimRight(state.directories.record(record).file_name);
  if (!name.empty()) return shownBytes(name);
  return shownBytes(state.list_file_name) + " record " + std::to_string(record);
}

std::string refusedNumberText(const RunState& state, int record, const RunError& signal) {
  return "the directory number " +
         quoted(directoryNumberText(state.directories.record(record).file_name)) +
         " (the two characters after the first \"DIR\") is not a number (" +
         std::string(signal.message()) + "): the report stops at this directory with the line \"" +
         std::string(signal.message()) +
         " in module VOLTALLY at step 7\", and no directory after it gets a line";
}

std::int64_t checkListing(CheckContext& context) {
  ListingScan scan(context, directoryName(context.state, context.state.current_index));
  scan.run();
  return scan.files();
}

int checkDirectories(CheckContext& context) {
  DirectoryFigures figures(context);
  int directories = 0;
  while (nextDirectory(context.state) != Step::kClosing) {
    if (testExclusion(context.state) == Step::kNextDirectory) continue;
    ++directories;
    const std::string name = directoryName(context.state, context.state.current_index);
    figures.check(name, checkListing(context));
  }
  return directories;
}

ShortSize shortSize(std::string_view line) {
  if (line.size() <= kSizeAt) return ShortSize::kNone;
  const std::string_view field = line.substr(kSizeAt, kSizeLength);
  const bool next_is_digit =
      line.size() > kSizeAt + kSizeLength && isDigit(line[kSizeAt + kSizeLength]);
  bool digit = false;
  bool other = false;
  for (std::size_t i = 0; i < field.size(); ++i) {
    const char byte = field[i];
    if (isDigit(byte)) {
      digit = true;
    } else if (byte == ',' && digit &&
               (i + 1 < field.size() ? isDigit(field[i + 1]) : next_is_digit)) {
      return ShortSize::kComma;
    } else if (byte != ' ' && byte != '\t' && byte != '\n' && byte != '\r') {
      other = true;
    }
  }
  if (isDigit(field[0]) && isDigit(line[kSizeAt - 1])) return ShortSize::kBeforeColumn16;
  if (field.size() == kSizeLength && isDigit(field.back()) && next_is_digit) {
    return ShortSize::kPastColumn21;
  }
  return !digit && other ? ShortSize::kNoNumber : ShortSize::kNone;
}

}  // namespace voltally::check
