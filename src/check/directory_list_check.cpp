/*
 * Checks the directory list by letting the report's own stage read and cut it while CutWatch
 * records the list and the place of each cut. ListBytes then maps places in the list back to
 * places in the file, which differ once NUL bytes have been dropped. ListCheck::run() drives this:
 * with no list it explains the failed reading, otherwise checkEnd() looks at where the list
 * stopped and checkShifts() at check bytes that moved the cutting. When the stage failed, the
 * rejection of the whole list is told with one finding, and rejection_told_ carries that from one
 * step to the next.
 */
#include "check/directory_list_check.h"

#include <optional>
#include <vector>

#include "check/open_failure.h"
#include "check/shown_text.h"
#include "input/input_channel.h"
#include "report/report_text.h"
#include "tally/board_format.h"
#include "tally/directory_list_stage.h"
#include "text/text_functions.h"

namespace voltally::check {
namespace {

constexpr std::size_t kMostShiftsTold = 3;
// Whole records only: the division drops a remainder too short for another record.
constexpr std::int64_t kMostRecords = InputChannel::kMaxReadLength / kRecordLength;
// The host writes a directory's sort order as its check byte, and 00h for
// none.
constexpr std::string_view kSortOrderRemedy =
    "; give the directory a sort order from 1 to 6 in the host, which writes it as the check "
    "byte";

// The stage's view of each record, as it cuts them.
class CutWatch final : public DirectoryListObserver {
 public:
  struct Cut {
    int check_position;  // in the list as read
    int code;
    int name_position;
  };

  void listRead(std::string_view list) override { list_ = std::string(list); }
  void recordCut(std::int16_t, int check_position, int code, int name_position) override {
    cuts_.push_back({check_position, code, name_position});
  }

  const std::optional<std::string>& list() const { return list_; }
  const std::vector<Cut>& cuts() const { return cuts_; }

 private:
  // Stays without a value until the stage reports a list, which lets run() tell a list that was
  // never read from one that was read and then rejected.
  std::optional<std::string> list_;
  // In cutting order, so index 0 belongs to record 1 of the directory table.
  std::vector<Cut> cuts_;
};

// The file's bytes and the list as read, which is those bytes without their
// NUL bytes, up to the byte that ended it.
class ListBytes {
 public:
  ListBytes(std::string bytes, std::string list)
      : bytes_(std::move(bytes)), list_(std::move(list)) {}

  // The 1-based position in the file of the byte at `position` of the list.
  std::int64_t filePosition(int position) const {
    // Counts the bytes that are not NUL until the wanted one is reached. For the bytes A, NUL, B,
    // C, position 2 of the list is B, byte 3 of the file.
    int seen = 0;
    for (std::size_t i = 0; i < bytes_.size(); ++i) {
      if (bytes_[i] != '\0' && ++seen == position) return static_cast<std::int64_t>(i) + 1;
    }
    // A position past the end of the list is carried on past the end of the file: in the same four
    // bytes, position 4 gives 4 + 4 - 3 = 5.
    return static_cast<std::int64_t>(bytes_.size()) + position - seen;
  }
  // The 0-based position of the byte that ended the list before the end of
  // the file, if one did.
  std::optional<std::size_t> stopper() const {
    const std::int64_t after_last =
        list_.empty() ? 0 : filePosition(static_cast<int>(list_.size()));
    // The 1-based position of the last list byte is also the 0-based index of the byte after it.
    // NUL bytes there are passed over, since they are dropped and cannot have ended the list; if
    // nothing else follows, the list ran to the end of the file.
    for (std::size_t i = static_cast<std::size_t>(after_last); i < bytes_.size(); ++i) {
      if (bytes_[i] != '\0') return i;
    }
    return std::nullopt;
  }
  // The -1 keeps a place outside the file distinct from a real 00h byte, which the callers test
  // for.
  int byteAt(std::int64_t position) const {  // 1-based in the file; -1 past its end
    return position >= 1 && position <= static_cast<std::int64_t>(bytes_.size())
               ? static_cast<unsigned char>(bytes_[position - 1])
               : -1;
  }
  const std::string& list() const { return list_; }

 private:
  std::string bytes_;
  std::string list_;
};

std::string byteShown(int byte) {
  const auto value = static_cast<std::uint8_t>(byte);
  const std::string glyph = shownBytes(std::string(1, static_cast<char>(value)));
  return hexByte(value) + " \"" + glyph + "\"";
}

class ListCheck {
 public:
  ListCheck(CheckContext& context)
      : context_(context), name_(shownBytes(context.state.list_file_name)) {}

  bool run();

 private:
  std::string rejection() const {
    return "the whole list is rejected, and the report shows " +
           quoted(listMissingLine(context_.state.list_file_name)) +
           " instead of any directory line";
  }
  void add(std::string text) { context_.add(name_, 0, std::move(text)); }
  // A finding that tells why the list is rejected: the problem of the run.
  void addRejection(std::string text) {
    context_.addProblem({.kind = ProblemKind::kListMissing}, name_, 0, std::move(text));
  }
  void notRead(const RunError& signal);
  void checkEnd(const ListBytes& bytes, std::uint64_t size);
  void checkShifts(const ListBytes& bytes);
  bool shiftsForItsOwn(const ListBytes& bytes, std::size_t record) const;
  std::string shift(const ListBytes& bytes, std::size_t record);
  std::string afterShift(const ListBytes& bytes, std::size_t record) const;

  CheckContext& context_;
  std::string name_;
  CutWatch watch_;
  // The signal that ended the stage's reading or cutting; empty when the table was made.
  std::optional<RunError> failure_;
  // Set by the first finding that tells the rejection, so that later ones give their own fact
  // without repeating it.
  bool rejection_told_ = false;
};

// Called only when the stage never reported a list, so there are no cuts to explain, only the
// opening and the signal to go by.
void ListCheck::notRead(const RunError& signal) {
  const WatchedFileSystem::Opening& opening = context_.files.opening();
  if (!opening.opened) {
    const OpenFailure failure = whyNotOpened(context_, context_.state.list_file_name, signal);
    // For the keyboard and other devices the report does read something as the list, so these are
    // plain findings and not the missing-list problem.
    if (failure.keyboard) {
      add(failure.why +
          ": the report reads the keys typed at its terminal up to Enter as the list, and where "
          "it has none (under cron) it shows " +
          quoted(listMissingLine(context_.state.list_file_name)) + " and no directory");
      return;
    }
    if (failure.device) {
      add(failure.told("the report reads what the device gives as the list"));
      return;
    }
    addRejection(failure.told("the report shows " +
                              quoted(listMissingLine(context_.state.list_file_name)) +
                              " and no directory"));
  } else if (signal.code() == ErrorCode::kInputPastEndOfFile) {
    // The file did open here but held nothing to read, so the end came before the first byte of a
    // list.
    addRejection("is empty: " + rejection());
  } else if (signal.code() == ErrorCode::kIllegalFunctionCall) {
    const std::uint64_t size = opening.status.size;
    addRejection(withCommas(static_cast<std::int64_t>(size)) + " bytes, " +
                 counted(static_cast<std::int64_t>(size / kRecordLength), "record", "records") +
                 ": a list is read as one line of at most 32,766 bytes, " +
                 withCommas(kMostRecords) + " records, so " + rejection());
  } else {
    addRejection("cannot be read (" + std::string(signal.message()) + "): " + rejection());
  }
}

void ListCheck::checkEnd(const ListBytes& bytes, std::uint64_t size) {
  if (const std::optional<std::size_t> stop = bytes.stopper()) {
    // The stopper counts from 0, while byteAt() and the text count from 1.
    const int byte = bytes.byteAt(static_cast<std::int64_t>(*stop) + 1);
    const std::string what = byte == '\r' ? "a carriage return (0Dh)" : "a Ctrl-Z (1Ah)";
    std::string text = what + " at byte " + withCommas(static_cast<std::int64_t>(*stop) + 1) +
                       " ends the list as it is read: only the " +
                       counted(static_cast<std::int64_t>(bytes.list().size()), "byte", "bytes") +
                       " before it are cut into records";
    // A list that ended early may still have been cut without error; then the loss is just the
    // records after the stop, and it is no rejection.
    if (failure_) {
      text += ", so " + rejection();
      rejection_told_ = true;
      addRejection(text);
    } else {
      text += ", and the records after it get no line";
      add(text);
    }
  }
  // Uses the size of the file, not of the list, so dropped NUL bytes do not make it look uneven. A
  // size of 3 * kRecordLength + 5 is told as 3 records and 5 bytes.
  if (size % kRecordLength != 0) {
    std::string text =
        withCommas(static_cast<std::int64_t>(size)) + " bytes, not a whole number of " +
        std::to_string(kRecordLength) + "-byte records (" +
        counted(static_cast<std::int64_t>(size / kRecordLength), "record", "records") + " and " +
        counted(static_cast<std::int64_t>(size % kRecordLength), "byte", "bytes") + ")";
    // If the stopper above has already told the rejection, the uneven size is added as a finding
    // of its own.
    if (failure_ && !rejection_told_) {
      text += ": " + rejection();
      rejection_told_ = true;
      addRejection(text);
    } else {
      add(text);
    }
  }
}

// Whether record `record` (from 0) is cut to the left for its own check
// byte, rather than for a cutting that is out of step before it.
bool ListCheck::shiftsForItsOwn(const ListBytes& bytes, std::size_t record) const {
  const CutWatch::Cut& cut = watch_.cuts()[record];
  // The check byte is the last byte of its record, so record 0 has it at file byte kRecordLength,
  // counted from 1.
  const std::int64_t own = (static_cast<std::int64_t>(record) + 1) * kRecordLength;
  // A check byte of 00h counts as the record's own cause although another byte was read in its
  // place, because dropping it is what brought that byte there.
  return bytes.byteAt(own) == 0 || bytes.filePosition(cut.check_position) == own;
}

// What the check byte of record `record` (from 0) did to the cutting.
std::string ListCheck::shift(const ListBytes& bytes, std::size_t record) {
  const CutWatch::Cut& cut = watch_.cuts()[record];
  const std::int64_t number = static_cast<std::int64_t>(record) + 1;
  const std::int64_t own = number * kRecordLength;
  const std::int64_t read_at = bytes.filePosition(cut.check_position);
  std::string text = "record " + withCommas(number) + ": ";
  // The order of the tests matters: a 00h check byte is never in the list, so read_at cannot equal
  // own then, and without this test first the record would be told as out of step.
  if (bytes.byteAt(own) == 0) {
    text += "its check byte, byte " + withCommas(own) +
            ", is 00h, which is dropped as the list is read, so byte " + withCommas(read_at) +
            ", " + byteShown(cut.code) + ", is taken in its place";
  } else if (read_at == own) {
    text +=
        "its check byte, byte " + withCommas(own) + ", is " + byteShown(cut.code) + ", not 1 to 6";
  } else {
    text +=
        "the cutting is out of step with the file here, and the byte it takes for the "
        "check byte, byte " +
        withCommas(read_at) + ", is " + byteShown(cut.code) + ", not 1 to 6";
  }
  // Returns before the table is asked for the name, since such a record has no valid place in the
  // list to take one from.
  if (cut.name_position < 1) return text + ": the first record would begin before the list";
  const Text& file_name = context_.state.directories.record(static_cast<int>(number)).file_name;
  return text + ": the record is cut one byte to the left, its name read as " +
         quoted(trimRight(file_name));
}

// What follows a shift of record `record` (from 0) for the records after
// it, when none of them shifts again.
std::string ListCheck::afterShift(const ListBytes& bytes, std::size_t record) const {
  if (record + 1 >= watch_.cuts().size()) return "";
  const std::int64_t next_own = (static_cast<std::int64_t>(record) + 2) * kRecordLength;
  // Tells the two outcomes apart by where the next check byte was read. Let R be kRecordLength and
  // the next check position 2R - 1 in the list. If record 1 had a 00h check byte, that dropped
  // byte makes it file byte 2R, in step; if the byte was there but too large, it is file byte 2R -
  // 1, one to the left.
  return bytes.filePosition(watch_.cuts()[record + 1].check_position) == next_own
             ? ", and the records after it are in step again"
             : ", and the records after it are cut one byte to the left as well";
}

void ListCheck::checkShifts(const ListBytes& bytes) {
  // A shift that follows one of the record before, for no check byte of its
  // own, is its consequence and is told with it.
  struct Told {
    std::size_t record;
    std::string text;
    std::int64_t later = 0;
  };
  std::vector<Told> told;
  bool previous_shifted = false;
  for (std::size_t record = 0; record < watch_.cuts().size(); ++record) {
    // Comparing with the upper limit is enough: NUL bytes are not in the list, so a code is at
    // least 1.
    const bool shifted = watch_.cuts()[record].code > kLargestCheckCode;
    if (shifted && previous_shifted && !shiftsForItsOwn(bytes, record)) {
      // told cannot be empty here: the first shifted record of a run has no shifted one before it
      // and so always takes the branch below.
      ++told.back().later;
    } else if (shifted) {
      told.push_back({record, shift(bytes, record)});
    }
    previous_shifted = shifted;
  }
  for (std::size_t i = 0; i < told.size() && i < kMostShiftsTold; ++i) {
    // Records 2, 3 and 4 shifting, with 3 and 4 merely following, make one entry with `later` at
    // 2, told as "each of the 2 records after it".
    std::string text = told[i].text;
    if (told[i].later > 0) {
      text += ", and " +
              (told[i].later == 1
                   ? std::string("the record after it is")
                   : "each of the " + withCommas(told[i].later) + " records after it is") +
              " cut one more byte to the left";
    } else if (watch_.cuts()[told[i].record].name_position >= 1) {
      // Skipped when the name would begin before the list, since that leaves no later records to
      // speak of.
      text += afterShift(bytes, told[i].record);
    }
    // The rejection goes with the last shift. With more than kMostShiftsTold shifts this loop
    // never gets to the last one, and the summary below takes the rejection over.
    if (failure_ && !rejection_told_ && i + 1 == told.size()) {
      text += ", so " + rejection();
      rejection_told_ = true;
      addRejection(text + std::string(kSortOrderRemedy));
    } else {
      add(text + std::string(kSortOrderRemedy));
    }
  }
  // With 5 shifts, three are told one by one and this adds that 2 more records have such a check
  // byte.
  if (told.size() > kMostShiftsTold) {
    const bool tell_rejection = failure_ && !rejection_told_;
    std::string text = counted(static_cast<std::int64_t>(told.size() - kMostShiftsTold),
                               "more record has", "more records have") +
                       " a check byte that moves the cutting";
    if (tell_rejection) {
      addRejection(text + ", and " + rejection() + std::string(kSortOrderRemedy));
    } else {
      add(text + std::string(kSortOrderRemedy));
    }
    rejection_told_ = rejection_told_ || tell_rejection;
  }
  // Reached with the rejection untold when no stopper, uneven size or shift explained it. What is
  // left is a check byte past the end of the list, for instance in a file of 3 * kRecordLength
  // bytes whose last byte is 00h: dropping it leaves the list one byte short for record 3.
  if (failure_ && !rejection_told_) {
    const std::int64_t record = context_.state.record_count;
    std::string text = "record " + withCommas(record) + ": ";
    const bool nul = bytes.byteAt(record * kRecordLength) == 0;
    if (nul) {
      text += "its check byte, byte " + withCommas(record * kRecordLength) +
              ", is 00h, which is dropped as the list is read, so that ";
    }
    // The sort order remedy is added only for a 00h check byte, the one case here that a new sort
    // order changes.
    addRejection(text + "its check byte would lie past the end of the list as read (" +
                 counted(static_cast<std::int64_t>(bytes.list().size()), "byte", "bytes") +
                 "), so " + rejection() + (nul ? std::string(kSortOrderRemedy) : ""));
  }
}

bool ListCheck::run() {
  std::string kept;
  std::uint64_t size = 0;
  {
    const FileReading reading(context_);
    failure_ = signalOf([&] { readDirectoryList(context_.channels, context_.state, &watch_); });
    if (failure_ && !context_.files.opening().refusedForTheReport()) {
      noteListMissing(context_.state, *failure_);
    }
    // The bytes and the size are copied out while this reading is still in scope; the checks below
    // work on the copies.
    kept = context_.files.reading().kept;
    size = context_.files.opening().status.size;
  }
  if (!watch_.list()) {
    // Relies on the stage having signalled whenever it reported no list; without a signal there
    // would be nothing to dereference.
    notRead(*failure_);
    return false;
  }
  const ListBytes bytes(std::move(kept), *watch_.list());
  // The end is checked before the shifts, so a stopper or an uneven size is the first to claim the
  // rejection.
  checkEnd(bytes, size);
  checkShifts(bytes);
  return !failure_;
}

}  // namespace

bool checkDirectoryList(CheckContext& context) {
  if (context.state.list_file_name.empty()) {
    // The open of an empty name fails so; the configuration's finding tells it.
    noteListMissing(context.state, RunError(ErrorCode::kBadFileNameOrNumber));
    return false;
  }
  // A new ListCheck for each call, so the cuts, the signal and the told flag start out empty.
  return ListCheck(context).run();
}

}  // namespace voltally::check
