#include "check/size_reading.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "check/check_context.h"
#include "tally/board_format.h"
#include "text/numeric_value.h"

namespace voltally::check {
namespace {

constexpr std::int64_t kBytesInAKilobyte = 1024;

bool isDigit(char byte) { return byte >= '0' && byte <= '9'; }
bool isLetter(char byte) { return (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z'); }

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
  std::int64_t value = 0;
  bool kilobytes = false;
};

std::optional<Number> numberIn(std::string_view word) {
  std::size_t end = 0;
  std::int64_t value = 0;
  while (end < word.size() &&
         (isDigit(word[end]) ||
          (word[end] == ',' && end > 0 && end + 1 < word.size() && isDigit(word[end + 1])))) {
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
  if (!isDigit(first) && first != '.' && first != '&') return std::nullopt;
  double value = 0;
  if (signalOf([&] { value = numericValue(word); }) || !(std::fabs(value) < 1e15)) {
    return std::nullopt;
  }
  return Number{word, std::llround(value), false};
}

bool isMonth(std::string_view word) {
  static constexpr std::array<std::string_view, 12> kMonths = {
      "JAN", "FEB", "MAR", "APR", "MAY", "JUN", "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
  while (!word.empty() && (word.back() == '.' || word.back() == ',')) word.remove_suffix(1);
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
  return groups >= 2;
}

// A day or a year of a date written with the month's name: "9", "04,", "88".
bool isDatePart(std::string_view word) {
  if (!word.empty() && word.back() == ',') word.remove_suffix(1);
  return !word.empty() && word.size() <= 4 && std::all_of(word.begin(), word.end(), isDigit);
}

// How many words from `first` on form a date, 0 for none.
std::size_t dateAt(const std::vector<Word>& words, std::size_t first) {
  const auto at = [&](std::size_t i) { return i < words.size() ? words[i].text : ""; };
  if (isDigitDate(at(first))) return 1;
  if (isDatePart(at(first)) && isMonth(at(first + 1))) {  // "9 Jun 88"
    return isDatePart(at(first + 2)) ? 3 : 2;
  }
  if (isMonth(at(first))) {  // "Apr 04, 1992", "Jun 88"
    if (!isDatePart(at(first + 1))) return 1;
    return at(first + 1).back() == ',' && isDatePart(at(first + 2)) ? 3 : 2;
  }
  return 0;
}

// "Size:", "Bytes:": a word of letters that ends in a colon.
bool isLabel(std::string_view word) {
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
  return name.size() > 4 && std::find(kCountedExtensions.begin(), kCountedExtensions.end(),
                                      name.substr(name.size() - 4)) != kCountedExtensions.end();
}

// Where a size of `first` to `last` (columns from 1) stands beside the
// report's columns; `comma`, the column of its first comma or 0.
SizePlace placeOf(std::size_t first, std::size_t last, std::size_t comma) {
  // The report's number ends at a comma after a digit of its own.
  if (comma > kSizeColumn && comma <= kSizeLastColumn && comma > first) return SizePlace::kComma;
  if (first < kSizeColumn && last >= kSizeColumn) return SizePlace::kBeforeColumn16;
  if (first >= kSizeColumn && first <= kSizeLastColumn && last > kSizeLastColumn) {
    return SizePlace::kPastColumn21;
  }
  return SizePlace::kElsewhere;
}

}  // namespace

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
    reading.written = countingExtension(line.substr(name_end));
    if (reading.written.empty()) reading.written = countingExtension(line);
    return reading;
  }
  const std::vector<Word> words = wordsFrom(line, name_end);
  std::size_t next = dateAt(words, 0);
  const bool after_date = next > 0;
  if (next < words.size() && isLabel(words[next].text)) reading.label = words[next++].text;
  std::optional<Number> number = next < words.size() ? numberIn(words[next].text) : std::nullopt;
  if (!number && next < words.size()) number = otherNumberIn(words[next].text);
  if (!number) {
    reading.place = read_as == 0 ? SizePlace::kAsRead : SizePlace::kNone;
    return reading;
  }
  const Word& size = words[next];
  std::size_t end = size.at + number->digits.size();
  // Groups of three digits after a blank: thousands, as some writers part
  // them, and as the report reads them where they stand in its columns.
  std::int64_t joined = number->value;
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
  if (number->kilobytes) reading.written = size.text;
  reading.meant = number->value;
  reading.first_column = size.at + 1;
  reading.last_column = end;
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
    reading.place = placeOf(reading.first_column, reading.last_column,
                            comma == std::string_view::npos ? 0 : size.at + comma + 1);
  }
  return reading;
}

bool namesUncountedFile(std::string_view line, std::string_view& name) {
  if (line.size() < 5 || static_cast<unsigned char>(line[0]) <= ' ') return false;
  std::size_t end = 1;
  while (end < line.size() && static_cast<unsigned char>(line[end]) > ' ') ++end;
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

}  // namespace voltally::check
