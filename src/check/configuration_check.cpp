/*
 * Reads the configuration through the stage's own open and read routines, then compares what
 * landed in the run state with what the raw bytes seem to say. readItems() must come first: it
 * fills the item count, list file name and exclusions that the other checks use, and hands back
 * the bytes. checkLineFeeds() sets those bytes against the items read, and checkItems() looks for
 * a missing list name and surplus items. checkExclusions() is a separate entry because it tests
 * the entries against the directory table, which must be filled by then. Findings go to the
 * context.
 */
#include "check/configuration_check.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "check/open_failure.h"
#include "check/shown_text.h"
#include "report/report_text.h"
#include "tally/board_format.h"
#include "tally/configuration_stage.h"
#include "tally/exclusion_rule.h"
#include "text/text_functions.h"

namespace voltally::check {
namespace {

constexpr std::string_view kName = kConfigurationName;
constexpr std::size_t kMostQuoted = 5;

std::string listMissingLine(std::string_view list_file_name) {
  return quoted(voltally::listMissingLine(list_file_name));
}

// "a", "a and b", "a, b and c": texts from the file, quoted.
std::string quotedList(const std::vector<std::string>& texts) {
  // At most kMostQuoted texts are spelled out and the rest become a count: seven texts give "a",
  // "b", "c", "d" and "e" (and 2 more).
  std::string list;
  for (std::size_t i = 0; i < texts.size() && i < kMostQuoted; ++i) {
    // The "and" goes before the last text that is quoted, which is the fifth when there are more
    // than five.
    if (i > 0) list += i + 1 == std::min(texts.size(), kMostQuoted) ? " and " : ", ";
    list += quoted(texts[i]);
  }
  if (texts.size() > kMostQuoted)
    list += " (and " + withCommas(static_cast<std::int64_t>(texts.size() - kMostQuoted)) + " more)";
  return list;
}

// What each line of the file says, split at its commas and trimmed of
// blanks: the items the operator meant, written with CR LF.
std::vector<std::string> meantItems(std::string_view bytes) {
  std::vector<std::string> items;
  std::string item;
  const auto take = [&] {
    const std::size_t first = item.find_first_not_of(' ');
    // Pieces that are empty or all blanks add no item, so a CR LF pair, which calls take() twice,
    // ends one item without adding an empty one.
    if (first != std::string::npos)
      items.push_back(item.substr(first, item.find_last_not_of(' ') - first + 1));
    item.clear();
  };
  for (const char byte : bytes) {
    if (byte == '\r' || byte == '\n' || byte == ',') {
      take();
    } else if (byte != '\0') {
      item += byte;
    }
  }
  // The last line may lack a line break, so whatever is still gathered is taken here.
  take();
  return items;
}

std::vector<std::string> itemsRead(const RunState& state) {
  std::vector<std::string> items;
  if (state.item_count >= 1) items.push_back(state.list_file_name);
  // With no item read this is -1 and the loop does not run; with 3 items it is 2, giving the list
  // file name and entries 1 and 2.
  const int entries = std::min<int>(state.item_count - 1, ExclusionList::kCapacity);
  for (int number = 1; number <= entries; ++number) items.push_back(state.exclusions.entry(number));
  return items;
}

void checkLineFeeds(CheckContext& context, std::string_view bytes) {
  const std::int64_t line_feeds = loneLineFeeds(bytes);
  const std::vector<std::string> meant = meantItems(bytes);
  const std::vector<std::string> read = itemsRead(context.state);
  bool joined = false;
  for (const Problem& problem : context.state.problems) {
    joined = joined || problem.kind == ProblemKind::kConfigurationLinesJoined;
  }
  // Lone line feeds are told only when they changed something: if the items came out as meant and
  // no joined lines were noted, there is no finding.
  if (line_feeds == 0 || (meant == read && !joined)) return;
  std::string text = counted(line_feeds, "line feed", "line feeds") +
                     " without a carriage return: line feeds inside an item are dropped, so the "
                     "file is read as " +
                     counted(context.state.item_count, "item", "items");
  if (!read.empty()) text += ", the list file name " + quoted(read.front());
  std::vector<std::string> lost;
  const auto entries = read.begin() + (read.empty() ? 0 : 1);
  // The first item on either side is the list file name, so both sides start after it. If "A.LST",
  // a lone line feed and "DIR3" are read as the one item "A.LSTDIR3", the items meant are "A.LST"
  // and "DIR3", and "DIR3" is told as lost.
  for (std::size_t i = 1; i < meant.size(); ++i) {
    if (std::find(entries, read.end(), meant[i]) == read.end()) lost.push_back(meant[i]);
  }
  if (!lost.empty()) {
    text += lost.size() == 1 ? ", and the exclusion " : ", and the exclusions ";
    text += quotedList(lost) + (lost.size() == 1 ? " is lost" : " are lost");
  }
  context.addProblem(
      {.kind = ProblemKind::kConfigurationLinesJoined}, kName, 0,
      text + "; " + crLfRemedy("the file", context.shownPath(context.files.opening().host_path)));
}

// The items past the eleventh, which the stage reads and drops; read again
// here to name them.
std::vector<std::string> ignoredItems(CheckContext& context) {
  // The caller asks for this second reading only once the item count has reached kItemsKept, since
  // a smaller count leaves nothing over.
  std::vector<std::string> ignored;
  const FileReading reading(context);
  signalOf([&] {
    openConfiguration(context.channels);
    // The loop has no exit of its own: it ends when readItem() signals, at the end of the file or
    // on an error, and signalOf() catches that. The signal is not needed here, and if the open
    // itself signals the result is empty.
    for (int number = 1;; ++number) {
      const std::string_view item = context.channels.readItem(kStageChannel);
      // Empty items past the limit are counted but not gathered, so trailing commas alone bring no
      // finding.
      if (number > kItemsKept && !item.empty()) ignored.emplace_back(item);
    }
  });
  return ignored;
}

void checkItems(CheckContext& context) {
  const RunState& state = context.state;
  // No item at all and an empty first item are the same kind of problem and differ only in how
  // they are told.
  if (state.item_count == 0) {
    context.addProblem({.kind = ProblemKind::kListMissing}, kName, 0,
                       "holds no item, so the list file name is empty: the report shows " +
                           listMissingLine("") + " and no directory");
  } else if (state.list_file_name.empty()) {
    context.addProblem({.kind = ProblemKind::kListMissing}, kName, 0,
                       "the first item, the list file name, is empty: the report shows " +
                           listMissingLine("") + " and no directory");
  }
  // The item count stops at the items that are read; the others are
  // counted here.
  const std::vector<std::string> ignored =
      state.item_count >= kItemsKept ? ignoredItems(context) : std::vector<std::string>();
  if (!ignored.empty()) {
    context.addProblem({.kind = ProblemKind::kConfigurationItemsIgnored}, kName, 0,
                       "more items than the " + std::to_string(kItemsKept) +
                           " that are read (the list file name and 10 exclusions): " +
                           quotedList(ignored) + (ignored.size() == 1 ? " is" : " are") +
                           " ignored and " + (ignored.size() == 1 ? "leaves" : "leave") +
                           " out nothing; the report can leave out at most 10 directories");
  }
}

// The entry's characters from the fourth on, blanks and leading zeros
// dropped: what an entry such as "DIR04" or "DIR 4" must have meant.
std::string meantNumber(std::string_view tail) {
  std::string number;
  for (const char byte : tail) {
    if (byte != ' ') number += byte;
  }
  // "04" and " 4" both come out as "4". A tail of zeros only would lose every digit, so it is
  // given as "0", while a blank tail stays empty.
  const std::size_t first = number.find_first_not_of('0');
  if (first == std::string::npos) return number.empty() ? "" : "0";
  return number.substr(first);
}

void checkExclusion(CheckContext& context, const Text& entry) {
  const RunState& state = context.state;
  // The entry is tested as the sole entry of a fresh list, so a directory left out by some other
  // exclusion does not count in its favour.
  ExclusionList alone;
  alone.set(1, entry);
  const Text tail = midText(entry, 4);
  int meant = 0;
  for (int record = 1; record <= state.record_count; ++record) {
    const Text& file_name = state.directories.record(record).file_name;
    // The 2 is the item count of a configuration with a list file name and one exclusion. One
    // directory left out is enough to return without a finding, even when an earlier record was
    // already kept in `meant`.
    if (isExcluded(file_name, alone, 2)) return;
    // Keeps the first directory the entry would have matched if spelled plainly. For "DIR04" the
    // tail "04" reduces to "4", so a directory with the match form "4" is kept. The loop goes on,
    // because a later directory may still match the entry exactly.
    if (meant == 0 && !tail.empty() && directoryMatchForm(file_name) == meantNumber(tail) &&
        meantNumber(tail) != tail) {
      meant = record;
    }
  }
  std::string text = "the exclusion " + quoted(entry) + " leaves out no directory: ";
  if (tail.empty()) {
    text +=
        "it has no characters from the fourth on, so it matches only a directory number "
        "that is blank";
  } else {
    text += "its characters from the fourth on, " + quoted(tail) +
            ", must equal a directory number exactly";
    if (tail.size() > 2) text += ", and a directory number has at most two characters";
  }
  // The suggested spelling joins the entry's own first three characters to the directory's match
  // form, so "DIR04" is answered with "DIR4".
  if (meant != 0) {
    const Text& file_name = state.directories.record(meant).file_name;
    text += "; " + shownBytes(trimRight(file_name)) + " has the number " +
            quoted(directoryMatchForm(file_name)) + ", which " +
            quoted(midText(entry, 1, 3) + directoryMatchForm(file_name)) + " would leave out";
  }
  context.add(kName, 0, text);
}

// Opens and reads the configuration as the report does; its bytes as the
// channel reads them, up to a Ctrl-Z, or nothing when it cannot be opened.
std::optional<std::string> readItems(CheckContext& context) {
  const FileReading reading(context);
  if (const std::optional<RunError> signal =
          signalOf([&] { openConfiguration(context.channels); })) {
    noteConfigurationMissing(context.state, *signal);
    context.addProblem({.kind = ProblemKind::kConfigurationMissing}, kName, 0,
                       whyNotOpened(context, kName, *signal)
                               .told("the report shows only " + quoted(kConfigurationMissingText)) +
                           "; run voltally in the folder that holds it");
    return std::nullopt;
  }
  // The dereference relies on readConfiguration() ending by a signal even when all went well:
  // running past the end of the file is its normal end.
  const RunError end = *signalOf([&] { readConfiguration(context.channels, context.state); });
  noteConfigurationEnd(context.state, end);
  // After any other signal the items read so far stay in the run state, and the check goes on with
  // them. The item that failed is the one after items_read.
  if (end.code() != ErrorCode::kInputPastEndOfFile) {
    context.addProblem({.kind = ProblemKind::kConfigurationCutShort}, kName, 0,
                       "item " + withCommas(context.state.items_read + 1) + " cannot be read (" +
                           std::string(end.message()) +
                           "): the reading ends there, as at the end of the file, and the items "
                           "after it are lost");
  }
  std::string bytes = context.files.reading().kept;
  // Without a Ctrl-Z find() gives npos, the largest value, so the minimum keeps the full size.
  bytes.resize(std::min(bytes.size(), bytes.find('\x1a')));
  return bytes;
}

}  // namespace

bool checkConfiguration(CheckContext& context) {
  const std::optional<std::string> bytes = readItems(context);
  // Without an open file there are no items to judge, and the finding for it has already been
  // added.
  if (!bytes) return false;
  checkLineFeeds(context, *bytes);
  checkItems(context);
  return true;
}

void checkExclusions(CheckContext& context) {
  const RunState& state = context.state;
  // An item count of 0 or 1 means no exclusions: the result is then below 1 and the loop does not
  // run.
  const int entries = std::min<int>(state.item_count - 1, ExclusionList::kCapacity);
  for (int number = 1; number <= entries; ++number) {
    checkExclusion(context, state.exclusions.entry(number));
  }
}

}  // namespace voltally::check
