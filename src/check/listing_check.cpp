/*
 * Replays the directory listings that a report would read and gathers findings where the report's
 * figures part from what a listing's writer meant. For each directory that is not excluded, the
 * number is tried first, then the listing is scanned line by line, then the directory's totals are
 * checked. The scan counts a line through the report's own counting call and compares what that
 * added with the size a person would read there. Differences are tallied by kind and told once per
 * kind, with the first line as the example. The listing's subtotals lie in the shared run state,
 * so the totals must be checked after the scan and reset before the next one.
 */
#include "check/listing_check.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <optional>

#include "check/open_failure.h"
#include "check/run_problems.h"
#include "check/shown_text.h"
#include "input/dos_name.h"
#include "input/input_channel.h"
#include "report/number_field.h"
#include "report/report_text.h"
#include "report/report_writer.h"
#include "tally/board_format.h"
#include "tally/directory_stage.h"
#include "tally/exclusion_rule.h"
#include "text/numeric_value.h"
#include "text/text_functions.h"

namespace voltally::check {
namespace {

// How much of a listing's beginning the file layer is asked to keep; tellEnd counts lone line
// feeds in these bytes when a line proves too long.
constexpr std::size_t kKeptBytes = 64 * 1024;
// 2,147,483,647, the most that the report's 32-bit byte totals can hold; the checks themselves add
// in 64 bits so that they can see it passed.
constexpr std::int64_t kLargestLong = std::numeric_limits<std::int32_t>::max();
// 32,767, the most that a file subtotal can hold.
constexpr std::int64_t kLargestInteger = std::numeric_limits<std::int16_t>::max();
constexpr std::int64_t kBytesInAKilobyte = 1024;
// A line quoted whole is cut after this many bytes.
constexpr std::size_t kMostQuoted = 60;

bool isDigit(char byte) { return byte >= '0' && byte <= '9'; }
bool isLetter(char byte) { return (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z'); }
// Blanks, tabs and the other control bytes part the words of a line.
bool partsWords(char byte) { return static_cast<unsigned char>(byte) <= ' '; }

// --- Reading a counted line as its writer meant it --------------------------

struct Word {
  std::string_view text;
  std::size_t at;  // from 0
};

// The words of `line` from `from` on.
std::vector<Word> wordsFrom(std::string_view line, std::size_t from) {
  std::vector<Word> words;
  for (std::size_t at = from; at < line.size();) {
    while (at < line.size() && partsWords(line[at])) ++at;
    std::size_t end = at;
    while (end < line.size() && !partsWords(line[end])) ++end;
    // Blanks at the end of the line leave `end` equal to `at`, so no empty word is added.
    if (end > at) words.push_back({line.substr(at, end - at), at});
    at = end;
  }
  return words;
}

// The digits of a number as a writer writes a size: digits, a comma only
// between digits; and the unit after them, "k" or "K" with or without a "b"
// or "B". Nothing for any other word.
struct Number {
  std::string_view digits;  // with its commas
  // In bytes: the factor of 1024 is already applied when `kilobytes` is set.
  std::int64_t value = 0;
  bool kilobytes = false;
};

// Takes the longest run of digits and inner commas, then accepts only an empty or a kilobyte unit
// behind it. "1,234K" gives the digits "1,234" and the value 1234 * 1024 = 1,263,616, while
// "12:30" and "12," leave a rest that is no unit and give nothing.
std::optional<Number> numberIn(std::string_view word) {
  std::size_t end = 0;
  std::int64_t value = 0;
  while (end < word.size() &&
         (isDigit(word[end]) ||
          (word[end] == ',' && end > 0 && end + 1 < word.size() && isDigit(word[end + 1])))) {
    // The bound keeps this step within 64 bits. Digits past it are still consumed, so the columns
    // of the number stay right, but they no longer change the value.
    if (isDigit(word[end]) && value < std::numeric_limits<std::int64_t>::max() / 20) {
      value = value * 10 + (word[end] - '0');
    }
    ++end;
  }
  if (end == 0) return std::nullopt;
  const std::string_view unit = word.substr(end);
  const bool kilobytes =
      unit == "k" || unit == "K" || unit == "kb" || unit == "KB" || unit == "Kb" || unit == "kB";
  if (!unit.empty() && !kilobytes) return std::nullopt;
  return Number{word.substr(0, end), kilobytes ? value * kBytesInAKilobyte : value, kilobytes};
}

// A number in another form that the report's rules read whole ("1.5E3",
// "&H1F"): its value, rounded, as the size its writer meant.
std::optional<Number> otherNumberIn(std::string_view word) {
  const char first = word.empty() ? ' ' : word[0];
  // Words that cannot begin such a number are turned away before the parser is tried; a leading
  // sign is turned away too.
  if (!isDigit(first) && first != '.' && first != '&') return std::nullopt;
  try {
    const double value = numericValue(word);
    // Written as a negated "less than" so that a NaN is refused as well; below 1e15 the rounded
    // value fits the 64-bit integer.
    if (!(std::fabs(value) < 1e15)) return std::nullopt;
    // The whole word stands as the digits, so the columns cover all of it: "1.5E3" gives 1500 over
    // five columns.
    return Number{word, std::llround(value), false};
  } catch (const RunError& signal) {
    // If this call returns, the signal is taken to mean only that the word is not a number.
    passOnShortage(signal);
    return std::nullopt;
  }
}

// Compares only the first three letters, in either case and without dots or commas at the end, so
// "Jun", "JUNE" and "june," all match.
bool isMonth(std::string_view word) {
  static constexpr std::array<std::string_view, 12> kMonths = {
      "JAN", "FEB", "MAR", "APR", "MAY", "JUN", "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
  while (!word.empty() && (word.back() == '.' || word.back() == ',')) word.remove_suffix(1);
  // The length test must come before the three letters are copied below, and the letters-only test
  // makes clearing bit 5 there a plain change to capitals.
  if (word.size() < 3 || !std::all_of(word.begin(), word.end(), isLetter)) return false;
  std::string first(3, ' ');
  for (std::size_t i = 0; i < 3; ++i) first[i] = static_cast<char>(word[i] & 0xDF);
  return std::find(kMonths.begin(), kMonths.end(), first) != kMonths.end();
}

// "06-01-92", "6/1/92", "1992-06-01", "12:30": digit groups and separators.
bool isDigitDate(std::string_view word) {
  int groups = 0;
  bool in_digits = false;
  for (const char byte : word) {
    if (isDigit(byte)) {
      if (!in_digits) ++groups;
      in_digits = true;
    } else if (byte == '-' || byte == '/' || byte == '.' || byte == ':') {
      in_digits = false;
    } else {
      return false;
    }
  }
  // One group alone is a plain number such as "1234", which must remain available as a size.
  return groups >= 2;
}

// A day or a year of a date written with the month's name: "9", "04,", "88".
bool isDatePart(std::string_view word) {
  if (!word.empty() && word.back() == ',') word.remove_suffix(1);
  return !word.empty() && word.size() <= 4 && std::all_of(word.begin(), word.end(), isDigit);
}

// How many words from `first` on form a date, 0 for none.
std::size_t dateAt(const std::vector<Word>& words, std::size_t first) {
  // Past the last word this gives an empty text, which each of the date tests refuses, so the code
  // below can look ahead without checking the count.
  const auto at = [&](std::size_t i) { return i < words.size() ? words[i].text : ""; };
  if (isDigitDate(at(first))) return 1;
  if (isDatePart(at(first)) && isMonth(at(first + 1))) {  // "9 Jun 88"
    // The year is optional: "9 Jun 88" takes three words, but in "9 Jun 12345" the last word has
    // too many digits for a date part, so two are taken and 12345 is left as the size.
    return isDatePart(at(first + 2)) ? 3 : 2;
  }
  if (isMonth(at(first))) {  // "Apr 04, 1992", "Jun 88"
    if (!isDatePart(at(first + 1))) return 1;
    // Only a comma after the day lets a third word join: "Apr 04, 1992" takes three, while "Jun 88
    // 1234" takes two and leaves 1234 as the size.
    return at(first + 1).back() == ',' && isDatePart(at(first + 2)) ? 3 : 2;
  }
  return 0;
}

// "Size:", "Bytes:": a word of letters that ends in a colon.
bool isLabel(std::string_view word) {
  // The length test keeps a lone colon from passing as a label.
  return word.size() >= 2 && word.back() == ':' &&
         std::all_of(word.begin(), word.end() - 1, isLetter);
}

// The extension that counts the line: the first of the eight, in their
// order, that it holds.
std::string_view countingExtension(std::string_view line) {
  for (const std::string_view extension : kCountedExtensions) {
    if (line.find(extension) != std::string_view::npos) return extension;
  }
  return {};
}

bool endsInCountedExtension(std::string_view name) {
  // Asks for at least one byte before the extension and compares capitals as they stand; a name
  // that differs only in case is left to namesUncountedFile.
  return name.size() > 4 && std::find(kCountedExtensions.begin(), kCountedExtensions.end(),
                                      name.substr(name.size() - 4)) != kCountedExtensions.end();
}

// Where a size of `first` to `last` (columns from 1) stands beside the
// report's columns; `comma`, the column of its first comma or 0.
SizePlace placeOf(std::size_t first, std::size_t last, std::size_t comma) {
  // The report's number ends at a comma after a digit of its own.
  if (comma > kSizeColumn && comma <= kSizeLastColumn && comma > first) return SizePlace::kComma;
  // A size in columns 12 to 17, for example, loses its first digits, as the report's field begins
  // only at column 16.
  if (first < kSizeColumn && last >= kSizeColumn) return SizePlace::kBeforeColumn16;
  // The mirror case: a size in columns 18 to 23 loses what stands after column 21.
  if (first >= kSizeColumn && first <= kSizeLastColumn && last > kSizeLastColumn) {
    return SizePlace::kPastColumn21;
  }
  // What remains lies wholly outside the columns, or inside them but is read as another value.
  return SizePlace::kElsewhere;
}

}  // namespace

// Works along the line as a person would: name, date, label, then the number, and last compares
// that number with `read_as`, the amount that the report added for the line. The texts in the
// result are views, mostly into `line`, so a caller that keeps them past the next read must copy
// them.
SizeReading readSize(std::string_view line, std::int64_t read_as) {
  SizeReading reading;
  if (line.empty() || partsWords(line[0])) {
    reading.place = SizePlace::kContinuation;
    reading.written = countingExtension(line);
    return reading;
  }
  std::size_t name_end = 0;
  while (name_end < line.size() && !partsWords(line[name_end])) ++name_end;
  const std::string_view name = line.substr(0, name_end);
  if (!endsInCountedExtension(name)) {
    reading.place = SizePlace::kOtherName;
    reading.name = name;
    // The text after the name is searched first, because that is where a stray extension usually
    // makes the line count; the whole line is tried next for one that sits inside the name before
    // its end.
    reading.written = countingExtension(line.substr(name_end));
    if (reading.written.empty()) reading.written = countingExtension(line);
    return reading;
  }
  const std::vector<Word> words = wordsFrom(line, name_end);
  std::size_t next = dateAt(words, 0);
  const bool after_date = next > 0;
  // The label is stepped over, so that the number is looked for in the word behind it.
  if (next < words.size() && isLabel(words[next].text)) reading.label = words[next++].text;
  std::optional<Number> number = next < words.size() ? numberIn(words[next].text) : std::nullopt;
  // The plain form has the first say; only a word that it refuses is tried as "1.5E3" or "&H1F".
  if (!number && next < words.size()) number = otherNumberIn(words[next].text);
  if (!number) {
    // No size written and nothing added is agreement. Anything else means that the report found a
    // number in its columns that is not the word after the name.
    reading.place = read_as == 0 ? SizePlace::kAsRead : SizePlace::kNone;
    return reading;
  }
  const Word& size = words[next];
  std::size_t end = size.at + number->digits.size();
  // Groups of three digits after a blank: thousands, as some writers part
  // them, and as the report reads them where they stand in its columns.
  std::int64_t joined = number->value;
  // Only groups parted by exactly one byte are joined, and a joined value is adopted only if it
  // equals what the report read. "1 234 567" read as 1234567 is first joined to 1234, then to
  // 1234567, which matches. Without a match the first group alone stays the size, since the next
  // word may be another field.
  for (std::size_t group = next + 1;
       !number->kilobytes && group < words.size() && words[group].text.size() == 3 &&
       words[group].at == words[group - 1].at + words[group - 1].text.size() + 1 &&
       std::all_of(words[group].text.begin(), words[group].text.end(), isDigit);
       ++group) {
    joined = joined * 1000 + std::stoll(std::string(words[group].text));
    if (joined == read_as) {
      number->value = joined;
      end = words[group].at + 3;
    }
  }
  reading.written = line.substr(size.at, end - size.at);
  // The unit belongs in the quotation, though the columns below cover only the digits.
  if (number->kilobytes) reading.written = size.text;
  reading.meant = number->value;
  reading.first_column = size.at + 1;
  // An end counted from 0 and exclusive is the same number as a last column counted from 1: three
  // digits at offset 17 end at 20 and fill columns 18 to 20.
  reading.last_column = end;
  // The order decides which reason is told when several hold. Agreement comes first, so a size
  // after a date or label that was read rightly gives no finding; the unit then outranks the
  // label, and the label the date.
  if (reading.meant == read_as) {
    reading.place = SizePlace::kAsRead;
  } else if (number->kilobytes) {
    reading.place = SizePlace::kKilobytes;
  } else if (!reading.label.empty()) {
    reading.place = SizePlace::kAfterLabel;
  } else if (after_date) {
    reading.place = SizePlace::kAfterDate;
  } else {
    const std::size_t comma = number->digits.find(',');
    // Columns count from 1, so 0 is free to mean that the number has no comma.
    reading.place = placeOf(reading.first_column, reading.last_column,
                            comma == std::string_view::npos ? 0 : size.at + comma + 1);
  }
  return reading;
}

// Tells whether the first word ends in a counted extension once its letters are made capitals;
// `name` is set only when the answer is true. The scan asks this only for lines that the report
// did not count.
bool namesUncountedFile(std::string_view line, std::string_view& name) {
  if (line.size() < 5 || static_cast<unsigned char>(line[0]) <= ' ') return false;
  std::size_t end = 1;
  while (end < line.size() && static_cast<unsigned char>(line[end]) > ' ') ++end;
  // An end of at least 5 leaves one byte or more before the dot, and makes the four-byte look back
  // valid.
  if (end < 5 || line[end - 4] != '.') return false;
  // Clearing bit 5 takes a to z to A to Z, and no other byte to a letter.
  std::string folded(4, '.');
  for (std::size_t i = 1; i < 4; ++i) {
    folded[i] = static_cast<char>(static_cast<unsigned char>(line[end - 4 + i]) & 0xDF);
  }
  if (std::find(kCountedExtensions.begin(), kCountedExtensions.end(), folded) ==
      kCountedExtensions.end()) {
    return false;
  }
  name = line.substr(0, end);
  return true;
}

namespace {

// --- Reading a listing ------------------------------------------------------

// A line of a listing as a finding quotes it, without the blanks around it,
// cut when long.
std::string quotedLine(std::string_view line) {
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
  // What the report added for these lines, not what their writer meant.
  std::int64_t bytes = 0;
  // Stays true while each line was read as the same value as the first; the wording of the finding
  // depends on it.
  bool same_read_as = true;
  std::size_t first_column = std::numeric_limits<std::size_t>::max();
  std::size_t last_column = 0;

  // Counts each call but returns true only for the first, so callers do the costly copying and
  // quoting once.
  bool noteFirst(std::int64_t line) {
    if (count++ != 0) return false;
    first_line = line;
    return true;
  }
};

// The number of the lines that a line read with their line feeds holds.
std::int64_t linesIn(std::string_view joined) {
  const auto feeds = static_cast<std::int64_t>(std::count(joined.begin(), joined.end(), '\n'));
  return joined.ends_with('\n') ? feeds : feeds + 1;
}

// A figure of the report without its field's padding.
std::string fieldShown(Text field) {
  // The field is taken by value because it is cut here; one of blanks only is erased whole and
  // quoted as empty.
  field.erase(0, field.find_first_not_of(' '));
  return quoted(field);
}

// Scans one listing and is used once. Findings are held back here until the scan is over, because
// the tallies become findings only then and must still be put in the order of their lines.
class ListingScan {
 public:
  ListingScan(CheckContext& context, std::string name)
      : context_(context), name_(std::move(name)) {}

  // Reads the current record's listing; the subtotals go to the run state.
  // Notes the problem of a scan that ends by any signal but the end of the
  // file, unless the open was refused for a device that the report reads.
  void run();
  // Counted in 64 bits apart from the run state's file subtotal, so that DirectoryFigures can
  // notice when that subtotal has been outgrown.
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
  // Lines of the file, while line_feeds_.count holds the reads that swallowed them; the finding
  // needs both.
  std::int64_t joined_lines_ = 0;
  Tally uncounted_;
  std::array<Tally, kSizePlaces> places_;  // by SizePlace
  // A view that lasts only until the next read. tellEnd may use it because it runs after a failed
  // count, with no read in between.
  std::string_view current_;               // the line being counted
};

void ListingScan::noteLineFeeds(std::int64_t lines) {
  joined_lines_ += lines;
  line_feeds_.noteFirst(line_ - lines + 1);
}

void ListingScan::noteCounted(std::string_view line, std::int64_t read_as) {
  const SizeReading reading = readSize(line, read_as);
  // Lines that agree leave no trace, so the tally for kAsRead stays empty.
  if (reading.place == SizePlace::kAsRead) return;
  const auto index = static_cast<std::size_t>(reading.place);
  Tally& tally = places_[index];
  tally.bytes += read_as;
  if (tally.noteFirst(line_)) {
    tally.first_read_as = read_as;
    // Copied into strings, since the views in `reading` end with the line.
    tally.reading = {std::string(reading.written), std::string(reading.label),
                     std::string(reading.name),    reading.meant,
                     reading.first_column,         reading.last_column};
    // These kinds have no size that could be quoted by itself, so the example is the line.
    tally.first = reading.place == SizePlace::kContinuation ||
                          reading.place == SizePlace::kOtherName ||
                          reading.place == SizePlace::kNone
                      ? quotedLine(line)
                      : quoted(reading.written);
  } else if (read_as != tally.first_read_as) {
    tally.same_read_as = false;
  }
  // A last column of 0 means that no size was found; letting it in would pull the span's start
  // down to 0.
  if (reading.last_column > 0) {
    tally.first_column = std::min(tally.first_column, reading.first_column);
    tally.last_column = std::max(tally.last_column, reading.last_column);
  }
}

void ListingScan::noteUncounted(std::string_view line) {
  std::string_view name;
  // The name test stands first, so that noteFirst counts only the lines that pass it.
  if (namesUncountedFile(line, name) && uncounted_.noteFirst(line_)) {
    uncounted_.first = quoted(name);
  }
}

// The loop has no exit of its own: it ends only when a call throws, and the end of the file
// arrives that way too, as kInputPastEndOfFile.
void ListingScan::read() {
  for (;;) {
    const std::string_view line = context_.channels.readLine(kStageChannel);
    // A line that lies in the channel's buffer holds no line feed.
    const bool joined = !context_.files.inReadBuffer(line.data()) &&
                        std::memchr(line.data(), '\n', line.size()) != nullptr;
    const std::int64_t lines = joined ? linesIn(line) : 1;
    // Moved on before the line is counted. A failure in counting therefore belongs to line_, and a
    // failure of the next read to line_ + 1, as tellEnd reports them.
    line_ += lines;
    if (joined) noteLineFeeds(lines);
    if (countsAsFileEntry(line)) {
      // Set before the count, which may throw, so that tellEnd can show the size that caused it.
      current_ = line;
      // The difference across the count is exactly what the report added for this line, without
      // repeating its rules here.
      const std::int32_t before = context_.state.byte_subtotal;
      countFileEntry(line, context_.state);  // as the report's scan counts it
      // Reached only if the count did not throw, so a line that ends the scan is not among the
      // files.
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
  // The run state still holds the subtotal of the lines before the failure, and that is what the
  // directory line will print.
  if (files_ == 0) return "zeros";
  return "only the " + counted(files_, "file", "files") + " and " +
         counted(context_.state.byte_subtotal, "byte", "bytes") + " counted before it";
}

void ListingScan::tellLineFeeds() {
  if (line_feeds_.count == 0) return;
  add(line_feeds_.first_line,
      counted(joined_lines_, "line", "lines") + ": " +
          (joined_lines_ == 1 ? "its end is a line feed" : "their ends are line feeds") +
          " without a carriage return, so " + (joined_lines_ == 1 ? "it is" : "they are") +
          " read as " + counted(line_feeds_.count, "line", "lines") +
          ", and a line so read counts at most one file; " + crLfRemedy("the listing", hostPath()));
}

// Builds the middle of a sentence: with "are" and a common value of 0 it gives "and are read as
// 0"; where the values differ it names the columns instead, and the example carries its own value.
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
  // Empty when all the lines were read alike, because readAs has then already given the value.
  const std::string here_read =
      tally.same_read_as ? "" : " is read as " + withCommas(tally.first_read_as);
  const bool one = tally.count == 1;
  switch (place) {
    // noteCounted never tallies this kind; the case is here so that the switch covers it.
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
      // "Not 16 to 21" is said only if the whole span misses the columns: 30 to 36 does, while 14
      // to 30 overlaps them and gets the plain wording.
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
  // Goes in the order of the enumeration, as the position in places_ is the SizePlace value; run()
  // sorts by line afterwards.
  for (std::size_t place = 0; place < kSizePlaces; ++place) {
    if (places_[place].count > 0) tellPlace(static_cast<SizePlace>(place), places_[place]);
  }
}

void ListingScan::tellCtrlZ() {
  const WatchedFileSystem::Reading& reading = context_.files.reading();
  const std::uint64_t size = context_.files.opening().status.size;
  if (!reading.ctrl_z_at) return;
  // The position counts from 0, so a Ctrl-Z at 899 in a file of 1,000 bytes leaves 100 after it
  // and is told as byte 900. The comparison keeps the unsigned subtraction from wrapping.
  const std::uint64_t after = size > *reading.ctrl_z_at ? size - *reading.ctrl_z_at - 1 : 0;
  // Nothing is told when no byte follows, or when the whole size was delivered and no data after
  // the Ctrl-Z was noted.
  if (after == 0 || (!reading.data_after_ctrl_z && reading.delivered >= size)) return;
  const bool starts_line =
      reading.before_ctrl_z < 0 || reading.before_ctrl_z == '\r' || reading.before_ctrl_z == '\n';
  // A Ctrl-Z right after a line end, or with nothing before it, starts a line that line_ has not
  // counted; otherwise it stands in the last line read.
  add(line_ + (starts_line ? 1 : 0),
      "a Ctrl-Z (1Ah), byte " + withCommas(static_cast<std::int64_t>(*reading.ctrl_z_at) + 1) +
          " of the file, ends the listing: the " +
          counted(static_cast<std::int64_t>(after), "byte", "bytes") + " after it are not read");
}

// Sorts the signal by what raised it. The end of the file is the normal close and at most brings
// up a Ctrl-Z; a failed read is told for the line after line_; an overflow or a type mismatch goes
// on below, to the size of the line in hand.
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
      // Lone feeds are offered as the reason only if no file was counted before the overlong line.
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
  bool unreadable = false;
  try {
    // Parsing the field again tells the two causes apart: if it fails, the field is not a usable
    // number; if it succeeds, the number was good and adding it to the subtotal overflowed.
    numericValue(field);
  } catch (const RunError& failure) {
    passOnShortage(failure);
    unreadable = true;
  }
  if (unreadable) {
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
  try {
    openDirectoryFile(context_.channels, context_.state);
    return true;
  } catch (const RunError& signal) {
    passOnShortage(signal);
    const DirectoryRecord& record = context_.state.directories.record(context_.state.current_index);
    const OpenFailure failure = whyNotOpened(context_, trimRight(record.file_name), signal);
    // Keyboards and other devices get a plain finding without a problem attached, since the report
    // would read from them; only the last branch records a listing that was not read.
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
      // The advice on an empty listing is added only if the file is missing and no other place was
      // found for it.
      const bool new_directory = failure.missing_file && failure.elsewhere.empty();
      addNotRead(0, failure.told("the directory gets a line of zeros") +
                        (new_directory ? "; a new directory needs an empty listing there" : ""));
    }
    return false;
  }
}

void ListingScan::run() {
  // Both calls come before the open, so that the listing's first bytes are kept and nothing of the
  // last opening is left to be told as this one's.
  context_.files.keepBytes(kKeptBytes);
  context_.files.forgetOpening();
  if (open()) {
    std::optional<RunError> ended;
    try {
      read();
    } catch (const RunError& signal) {
      passOnShortage(signal);
      ended = signal;
    }
    // read() returns only by throwing, so `ended` always holds a signal here.
    noteDirectoryEnd(context_.state, *ended, true);
    tellLineFeeds();
    tellPlaces();
    // The three calls must stay ahead of the closing below, as they use the kept bytes and the
    // current opening.
    tellEnd(*ended);
  }
  context_.files.keepBytes(0);
  context_.channels.closeAll();
  std::stable_sort(findings_.begin(), findings_.end(),
                   [](const Finding& a, const Finding& b) { return a.line < b.line; });
  context_.findings.insert(context_.findings.end(), findings_.begin(), findings_.end());
}

// --- A directory's figures --------------------------------------------------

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
  // The true running total, kept beside the report's own 32-bit one to show when that one can no
  // longer be right.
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
  // Separators at the end are dropped, so that the last one left is the one before the final part
  // of the name.
  Text trimmed = trimRight(file_name);
  while (!trimmed.empty() && (trimmed.back() == '\\' || trimmed.back() == '/')) trimmed.pop_back();
  const std::size_t last_part = trimmed.find_last_of("\\/:");
  const std::int16_t printed = printedDirectoryNumber(file_name);  // known to print
  // findText counts from 1 and gives 0 for no match, so the two characters after a three-letter
  // "DIR" become characters 3 and 4.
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
  // emplace keeps the earlier entry, so each later directory with the same number is compared with
  // the first that had it.
  const auto [first, fresh] = numbered_.emplace(printed, index);
  if (fresh) return;
  const Text& other = context_.state.directories.record(first->second).file_name;
  // Equal match forms mean that an exclusion cannot tell the two names apart.
  const bool both = directoryMatchForm(other) == directoryMatchForm(file_name);
  context_.add(name, 0,
               "the directory number " + std::to_string(printed) + " is printed for " +
                   quoted(trimRight(other)) + " too, so their lines cannot be told apart; " +
                   (both ? "an exclusion that leaves out one of them leaves out both"
                         : "an exclusion can leave out either one alone"));
}

void DirectoryFigures::checkTotals(const std::string& name, std::int64_t files) {
  RunState& state = context_.state;
  // Must be added before the subtotals are reset at the end of this method.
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
  // Told once, at the first directory where the exact total leaves the 32-bit range on either
  // side; the lines after it carry the same error on.
  if (!told_byte_total_ && (exact_bytes_ > kLargestLong || exact_bytes_ < -kLargestLong - 1)) {
    told_byte_total_ = true;
    context_.add(name, 0,
                 "the running byte total passes " + withCommas(kLargestLong) + " here, at " +
                     withCommas(exact_bytes_) + ": the line shows " +
                     fieldShown(formatNumberField(kByteFieldPattern, state.running_byte_total)) +
                     " instead, and the lines after it go on from there");
  }
  // Comes last, since the checks above still print the subtotals, and the next listing must start
  // from zero.
  resetSubtotals(state);
}

}  // namespace

std::string directoryName(const RunState& state, int record) {
  const Text name = trimRight(state.directories.record(record).file_name);
  // A blank name cannot identify a directory in a finding, so the list file and record number
  // stand in for it.
  if (!name.empty()) return shownBytes(name);
  return shownBytes(state.list_file_name) + " record " + std::to_string(record);
}

bool checkNumber(CheckContext& context) {
  RunState& state = context.state;
  const int index = state.current_index;
  const Text& file_name = state.directories.record(index).file_name;
  try {
    // The number itself is dropped; the call is made only to see whether it throws.
    printedDirectoryNumber(file_name);
    return true;
  } catch (const RunError& signal) {
    passOnShortage(signal);
    // Must run first, as the problem it notes is the one taken from the back of the list below.
    noteEndedEarly(state, signal, Step::kScanDirectory);
    context.addProblem(state.problems.back(), directoryName(state, index), 0,
                       "the directory number " + quoted(directoryNumberText(file_name)) +
                           " (the two characters after the first \"DIR\") is not a number (" +
                           std::string(signal.message()) +
                           "): the report ends at this directory with the line \"" +
                           unhandledLine(signal.message(), stepNumber(Step::kScanDirectory)) +
                           "\", and no directory after it gets a line; spell the listing's "
                           "name with a number of one or two digits after \"DIR\"");
    return false;
  }
}

// Returns the 64-bit file count, and leaves the byte and file subtotals in the run state for the
// caller to check and reset.
std::int64_t checkListing(CheckContext& context) {
  ListingScan scan(context, directoryName(context.state, context.state.current_index));
  scan.run();
  return scan.files();
}

// Steps through the records with the report's own calls, so exclusions and order match it, and
// returns how many directories were checked: neither excluded ones nor one whose number cannot be
// printed are included.
int checkDirectories(CheckContext& context) {
  DirectoryFigures figures(context);
  int directories = 0;
  while (nextDirectory(context.state) != Step::kClosing) {
    if (testExclusion(context.state) == Step::kNextDirectory) continue;
    // The report reads the listing first, but its line, where the number is
    // printed, never comes, and neither does any after it.
    if (!checkNumber(context)) {
      // Settled here as well, because the break skips the call at the end of the loop.
      settleProblems(context);
      break;
    }
    ++directories;
    const std::string name = directoryName(context.state, context.state.current_index);
    // The scan runs as the argument, so the subtotals are complete before the figures are checked.
    figures.check(name, checkListing(context));
    settleProblems(context);
  }
  return directories;
}

}  // namespace voltally::check
