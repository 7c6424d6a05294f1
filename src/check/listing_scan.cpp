/*
 * Reads one listing line by line through the stage's channel, lets the scan's own counting rule
 * add each counted line to the run state, and turns what it notices into findings.
 * ListingScan::run opens the listing, and read then loops until a signal ends it. While reading,
 * lines of one kind are gathered in a Tally, which keeps a copy of the first and running figures
 * for the rest. The tell methods run after the loop and make at most one finding of each kind. The
 * findings are then put in line order and handed to the context.
 */
#include "check/listing_scan.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <optional>

#include "check/open_failure.h"
#include "check/shown_text.h"
#include "check/size_reading.h"
#include "input/input_channel.h"
#include "tally/board_format.h"
#include "tally/directory_stage.h"
#include "text/numeric_value.h"
#include "text/text_functions.h"

namespace voltally::check {
namespace {

// A line quoted whole is cut after this many bytes.
constexpr std::size_t kMostQuoted = 60;

// A line of a listing as a finding quotes it, without the blanks around it,
// cut when long.
std::string quotedLine(std::string_view line) {
  // Blanks go before the length is measured, so they use up none of the 60 bytes: 58 bytes of text
  // with ten blanks around them are quoted whole.
  std::string_view shown = line;
  while (!shown.empty() && partsWords(shown.back())) shown.remove_suffix(1);
  while (!shown.empty() && partsWords(shown.front())) shown.remove_prefix(1);
  if (shown.size() <= kMostQuoted) return quoted(shown);
  return quoted(shown.substr(0, kMostQuoted)) + " (cut here)";
}

// What a finding tells of the first line of its kind, copied, as the line
// itself goes with the next read.
struct FirstReading {
  std::string written;
  std::string label;
  std::string name;
  std::int64_t meant = 0;
  std::size_t first_column = 0;
  std::size_t last_column = 0;
};

// Lines of one kind within a listing: how many, the first, and what they add.
struct Tally {
  std::int64_t count = 0;
  std::int64_t first_line = 0;
  std::string first;  // as the finding quotes it
  FirstReading reading;
  std::int64_t first_read_as = 0;
  std::int64_t bytes = 0;
  bool same_read_as = true;
  // Starts at the largest value so that the first std::min takes the line's own column. With
  // last_column starting at 0, the two come to span all lines noted: 24 to 28 and 26 to 31 give 24
  // to 31.
  std::size_t first_column = std::numeric_limits<std::size_t>::max();
  std::size_t last_column = 0;

  bool noteFirst(std::int64_t line) {
    if (count++ != 0) return false;
    first_line = line;
    return true;
  }
};

// The number of the lines that a line read with their line feeds holds.
std::int64_t linesIn(std::string_view joined) {
  // A feed at the very end closes the last line and begins no other: text with one feed in its
  // middle is 2 lines, and so is the same text with a second feed at its end.
  const auto feeds = static_cast<std::int64_t>(std::count(joined.begin(), joined.end(), '\n'));
  return joined.ends_with('\n') ? feeds : feeds + 1;
}

class ListingScan {
 public:
  ListingScan(CheckContext& context, std::string name)
      : context_(context), name_(std::move(name)) {}

  // Reads the current record's listing; the subtotals go to the run state.
  // Notes the problem of a scan that ends by any signal but the end of the
  // file, unless the open was refused for a device that the report reads.
  void run();
  std::int64_t files() const { return files_; }

 private:
  void add(std::int64_t line, std::string text) {
    findings_.push_back({name_, line, std::move(text)});
  }
  // The finding that tells why the listing is not read to its end: it did
  // not open, or, with a line, its reading failed there.
  void addNotRead(std::int64_t line, std::string text) {
    // The problem names the current record, so current_index may not move on before the scan is
    // told. A line above 0 means that the listing opened and failed in the reading; only open()
    // passes 0.
    const Problem problem{.kind = ProblemKind::kListingNotRead,
                          .record = context_.state.current_index,
                          .opened = line > 0};
    findings_.push_back({name_, line, std::move(text), problem});
  }
  bool open();
  void read();
  void noteLineFeeds(std::int64_t lines);
  void noteCounted(std::string_view line, std::int64_t read_as);
  void noteUncounted(std::string_view line);
  void tellLineFeeds();
  void tellPlaces();
  void tellPlace(SizePlace place, const Tally& tally);
  void tellEnd(const RunError& signal);
  void tellCtrlZ();
  std::string countedSoFar() const;
  std::string hostPath() const { return context_.shownPath(context_.files.opening().host_path); }

  CheckContext& context_;
  std::string name_;
  std::vector<Finding> findings_;
  std::int64_t line_ = 0;  // lines of the file read so far
  std::int64_t files_ = 0;
  Tally line_feeds_;  // the reads that ran lines together
  std::int64_t joined_lines_ = 0;
  Tally uncounted_;
  std::array<Tally, kSizePlaces> places_;  // by SizePlace
  // A view of the last read, good only until the next readLine. tellEnd uses it when the size of
  // this line ended the scan, as no read comes between.
  std::string_view current_;               // the line being counted
};

void ListingScan::noteLineFeeds(std::int64_t lines) {
  joined_lines_ += lines;
  line_feeds_.noteFirst(line_ - lines + 1);
}

void ListingScan::noteCounted(std::string_view line, std::int64_t read_as) {
  const SizeReading reading = readSize(line, read_as);
  if (reading.place == SizePlace::kAsRead) return;
  const auto index = static_cast<std::size_t>(reading.place);
  Tally& tally = places_[index];
  tally.bytes += read_as;
  if (tally.noteFirst(line_)) {
    tally.first_read_as = read_as;
    tally.reading = {std::string(reading.written), std::string(reading.label),
                     std::string(reading.name),    reading.meant,
                     reading.first_column,         reading.last_column};
    tally.first = reading.place == SizePlace::kContinuation ||
                          reading.place == SizePlace::kOtherName ||
                          reading.place == SizePlace::kNone
                      ? quotedLine(line)
                      : quoted(reading.written);
  } else if (read_as != tally.first_read_as) {
    tally.same_read_as = false;
  }
  if (reading.last_column > 0) {
    tally.first_column = std::min(tally.first_column, reading.first_column);
    tally.last_column = std::max(tally.last_column, reading.last_column);
  }
}

void ListingScan::noteUncounted(std::string_view line) {
  std::string_view name;
  if (namesUncountedFile(line, name) && uncounted_.noteFirst(line_)) {
    uncounted_.first = quoted(name);
  }
}

void ListingScan::read() {
  // There is no way out but a signal thrown from within; run() catches it and takes it as the end
  // of the scan.
  for (;;) {
    const std::string_view line = context_.channels.readLine(kStageChannel);
    // A line that lies in the channel's buffer holds no line feed.
    const bool joined = !context_.files.inReadBuffer(line.data()) &&
                        std::memchr(line.data(), '\n', line.size()) != nullptr;
    const std::int64_t lines = joined ? linesIn(line) : 1;
    // Raised before the line is looked at, so line_ is this line's number, or the last one's in a
    // joined read, when it is noted or ends the scan. A read that fails leaves it as it was, so
    // the failing line is line_ + 1.
    line_ += lines;
    if (joined) noteLineFeeds(lines);
    if (countsAsFileEntry(line)) {
      current_ = line;
      // The subtotal after the call less this one is what the report added for the line: 12,000
      // before and 12,480 after give 480. The difference is taken in 64 bits, so it cannot
      // overflow.
      const std::int32_t before = context_.state.byte_subtotal;
      countFileEntry(line, context_.state);  // as the report's scan counts it
      // Reached only if countFileEntry did not throw, so a line whose size ends the scan is not
      // among the files.
      ++files_;
      // The columns of lines run together say nothing of their own.
      if (!joined) noteCounted(line, context_.state.byte_subtotal - std::int64_t{before});
    } else if (line.size() >= 5) {
      noteUncounted(line);
    }
  }
}

// What the directory line shows when the scan stops early.
std::string ListingScan::countedSoFar() const {
  if (files_ == 0) return "zeros";
  return "only the " + counted(files_, "file", "files") + " and " +
         counted(context_.state.byte_subtotal, "byte", "bytes") + " counted before it";
}

// Two figures are told: the lines that the file holds in such reads, and the reads they became.
// The singular is needed too, as a read of one line that ends in a feed makes joined_lines_ 1.
void ListingScan::tellLineFeeds() {
  if (line_feeds_.count == 0) return;
  add(line_feeds_.first_line,
      counted(joined_lines_, "line", "lines") + ": " +
          (joined_lines_ == 1 ? "its end is a line feed" : "their ends are line feeds") +
          " without a carriage return, so " + (joined_lines_ == 1 ? "it is" : "they are") +
          " read as " + counted(line_feeds_.count, "line", "lines") +
          ", and a line so read counts at most one file; " + crLfRemedy("the listing", hostPath()));
}

// When all lines of the kind were read alike, one number is told, as in "and are read as 0";
// otherwise the text points to the columns, and tellPlace gives the first line's number as an
// example.
std::string readAs(const Tally& tally, std::string_view what) {
  if (tally.same_read_as) {
    return "and " + std::string(what) + " read as " + withCommas(tally.first_read_as);
  }
  return "and " + std::string(what) + " read as what columns 16 to 21 hold";
}

void ListingScan::tellPlace(SizePlace place, const Tally& tally) {
  const FirstReading& first = tally.reading;
  const std::string lines = counted(tally.count, "line", "lines") + ": ";
  const std::string columns = "columns " +
                              withCommas(static_cast<std::int64_t>(tally.first_column)) + " to " +
                              withCommas(static_cast<std::int64_t>(tally.last_column));
  const std::string here_read =
      tally.same_read_as ? "" : " is read as " + withCommas(tally.first_read_as);
  const bool one = tally.count == 1;
  switch (place) {
    case SizePlace::kAsRead:
      return;
    case SizePlace::kNone:
      add(tally.first_line, lines +
                                "no size follows the file's name, but columns 16 to 21 hold a "
                                "number, which is added; here " +
                                tally.first + " adds " + withCommas(tally.first_read_as));
      return;
    case SizePlace::kKilobytes:
      add(tally.first_line, lines + "sizes are written in kilobytes (" + tally.first + "), and " +
                                withCommas(tally.first_read_as) + " is added, not " +
                                withCommas(first.meant));
      return;
    case SizePlace::kAfterDate:
      add(tally.first_line, lines + "sizes stand in " + columns +
                                ", after the date, not 16 to 21, " + readAs(tally, "are") +
                                "; here " + tally.first + here_read);
      return;
    case SizePlace::kAfterLabel:
      add(tally.first_line, lines + "sizes stand after the label " + quoted(first.label) + ", in " +
                                columns + ", not 16 to 21, " + readAs(tally, "are") + "; here " +
                                tally.first + here_read);
      return;
    case SizePlace::kComma:
      add(tally.first_line, lines +
                                "sizes are written with a thousands comma, at which the number "
                                "ends; here " +
                                tally.first + " is read as " + withCommas(tally.first_read_as));
      return;
    case SizePlace::kBeforeColumn16:
      add(tally.first_line, lines + "sizes begin before column 16 and are read short; here " +
                                tally.first + " in columns " +
                                withCommas(static_cast<std::int64_t>(first.first_column)) + " to " +
                                withCommas(static_cast<std::int64_t>(first.last_column)) +
                                " is read as " + withCommas(tally.first_read_as));
      return;
    case SizePlace::kPastColumn21:
      add(tally.first_line, lines + "sizes go on past column 21 and are read short; here " +
                                tally.first + " in columns " +
                                withCommas(static_cast<std::int64_t>(first.first_column)) + " to " +
                                withCommas(static_cast<std::int64_t>(first.last_column)) +
                                " is read as " + withCommas(tally.first_read_as));
      return;
    case SizePlace::kElsewhere: {
      // The span as a whole must miss the field: 24 to 30 is told as not 16 to 21, while 12 to 30
      // overlaps it and leaves the words out, even if it comes from one line at 12 to 14 and
      // another at 25 to 30.
      const bool outside = tally.first_column > kSizeLastColumn || tally.last_column < kSizeColumn;
      add(tally.first_line, lines + "sizes stand in " + columns +
                                (outside ? ", not 16 to 21, " : ", ") + readAs(tally, "are") +
                                "; here " + tally.first + here_read);
      return;
    }
    case SizePlace::kContinuation:
      add(tally.first_line,
          lines + (one ? "counted as a file, though it goes" : "counted as files, though they go") +
              " on from the line above (column 1 is blank): " + (one ? "its" : "their") +
              " text holds a counted extension, and " + (one ? "it adds " : "they add ") +
              counted(tally.bytes, "byte", "bytes") + "; here " + quoted(first.written) + " in " +
              tally.first);
      return;
    case SizePlace::kOtherName:
      add(tally.first_line,
          lines +
              (one ? "counted as a file, though it names" : "counted as files, though they name") +
              " a file of another kind: " + (one ? "its" : "their") +
              " text holds a counted extension, and " + (one ? "it adds " : "they add ") +
              counted(tally.bytes, "byte", "bytes") + "; here " + quoted(first.name) + ", for " +
              quoted(first.written) + " in its text");
      return;
  }
}

void ListingScan::tellPlaces() {
  if (uncounted_.count > 0) {
    add(uncounted_.first_line, counted(uncounted_.count, "line", "lines") +
                                   ": file names whose extension is not in capitals are not "
                                   "counted; here " +
                                   uncounted_.first);
  }
  for (std::size_t place = 0; place < kSizePlaces; ++place) {
    if (places_[place].count > 0) tellPlace(static_cast<SizePlace>(place), places_[place]);
  }
}

void ListingScan::tellCtrlZ() {
  const WatchedFileSystem::Reading& reading = context_.files.reading();
  const std::uint64_t size = context_.files.opening().status.size;
  if (!reading.ctrl_z_at) return;
  // The offset counts from 0: in a file of 1,000 bytes a Ctrl-Z at offset 899 leaves 100 bytes
  // after it, and is told as byte 900. A size at or below the offset counts as nothing after it,
  // which also keeps the unsigned subtraction from wrapping.
  const std::uint64_t after = size > *reading.ctrl_z_at ? size - *reading.ctrl_z_at - 1 : 0;
  // Nothing is told of a Ctrl-Z that closes the file, nor where no data was seen after it although
  // as many bytes were delivered as the size says.
  if (after == 0 || (!reading.data_after_ctrl_z && reading.delivered >= size)) return;
  // A Ctrl-Z at the start of a line leaves no line to read, so line_ still counts the one before.
  // After other bytes it ended a line that was read and counted already.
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
          "the line is longer than 32,766 bytes: the scan stops here, and the directory line "
          "shows " +
          countedSoFar();
      const std::int64_t feeds = loneLineFeeds(context_.files.reading().kept);
      if (feeds > 0 && files_ == 0) {
        text += "; its lines end in a line feed without a carriage return (" + withCommas(feeds) +
                " of them in the first " +
                withCommas(static_cast<std::int64_t>(context_.files.reading().kept.size())) +
                " bytes), so they are read as one: " + crLfRemedy("the listing", hostPath());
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
  const std::string_view field = midView(current_, kSizeColumn, kSizeWidth);
  // Two failures share these codes, and converting the field again tells them apart: if that alone
  // signals, the field is at fault; if not, the sum was. A subtotal of 2,147,400,000 and a size of
  // 100,000 make 2,147,500,000, more than the 2,147,483,647 that the 32-bit subtotal holds.
  if (signalOf([&] { numericValue(field); })) {
    addNotRead(line_, "the size " + quoted(field) + " is not a number the report can take (" +
                          std::string(signal.message()) +
                          "): the scan stops here, the line is not counted, and the directory "
                          "line shows " +
                          countedSoFar());
  } else {
    addNotRead(line_, "the size " + quotedLine(field) + " would carry the byte subtotal past " +
                          withCommas(kLargestLong) +
                          ": the scan stops here, the line is not counted, and the directory "
                          "line shows " +
                          countedSoFar());
  }
}

// False when the listing did not open: its problem is noted and told, or,
// for a device that the report reads, what the report does with it.
bool ListingScan::open() {
  const std::optional<RunError> refused =
      signalOf([&] { openDirectoryFile(context_.channels, context_.state); });
  if (!refused) return true;
  const RunError& signal = *refused;
  const DirectoryRecord& record = context_.state.directories.record(context_.state.current_index);
  const OpenFailure failure = whyNotOpened(context_, trimRight(record.file_name), signal);
  // Tested before `device`, as whyNotOpened sets both for a keyboard. Neither branch notes a
  // problem or a directory end, since the report does read these; only the check stays away from
  // them.
  if (failure.keyboard) {
    add(0, failure.why +
               ": the report reads the keys typed at its terminal as the listing, and where "
               "it has none (under cron) the directory gets a line of zeros");
  } else if (failure.device) {
    add(0, failure.told(failure.endless ? "the report would read it for ever"
                                        : "the report reads what the device gives as the "
                                          "listing"));
  } else {
    noteDirectoryEnd(context_.state, signal, false);
    // An empty listing is advised only if nothing like the wanted file was found. With another
    // spelling at hand, the advice would lead away from the file that is already there.
    const bool new_directory = failure.missing_file && failure.elsewhere.empty();
    addNotRead(0, failure.told("the directory gets a line of zeros") +
                      (new_directory ? "; a new directory needs an empty listing there" : ""));
  }
  return false;
}

void ListingScan::run() {
  {
    const FileReading reading(context_);
    if (open()) {
      // The scan ends only by a signal, the end of the file at the least.
      const RunError ended = *signalOf([&] { read(); });
      noteDirectoryEnd(context_.state, ended, true);
      tellLineFeeds();
      tellPlaces();
      tellEnd(ended);
    }
  }
  std::stable_sort(findings_.begin(), findings_.end(),
                   [](const Finding& a, const Finding& b) { return a.line < b.line; });
  context_.findings.insert(context_.findings.end(), findings_.begin(), findings_.end());
}
}  // namespace

// current_index must be set before the call: the name, the open and the problem are all taken from
// it. A listing that did not open gives 0 files.
std::int64_t checkListing(CheckContext& context) {
  ListingScan scan(context, directoryName(context.state, context.state.current_index));
  scan.run();
  return scan.files();
}

}  // namespace voltally::check
