/*
 * Judges the figures of one directory's line and carries the running totals on from line to line.
 * check() looks at the number first, then adds the subtotals held in the run state to the totals
 * and resets them for the next directory. One object must serve the whole walk, since the numbers
 * already printed and the exact byte sum build up in it. The current record's number must be known
 * to print before check() is called.
 */
#include "check/directory_figures.h"

#include "check/shown_text.h"
#include "report/number_field.h"
#include "report/report_writer.h"
#include "tally/exclusion_rule.h"
#include "text/text_functions.h"

namespace voltally::check {
namespace {

// A figure of the report without its field's padding.
std::string fieldShown(Text field) {
  // For a field of blanks only, find_first_not_of() gives npos and the erase empties it.
  field.erase(0, field.find_first_not_of(' '));
  return quoted(field);
}

}  // namespace

void DirectoryFigures::check(const std::string& name, std::int64_t files) {
  checkNumber(name);
  checkTotals(name, files);
}

void DirectoryFigures::checkNumber(const std::string& name) {
  const int index = context_.state.current_index;
  const Text& file_name = context_.state.directories.record(index).file_name;
  const Text number_text = directoryNumberText(file_name);
  const std::int16_t dir_at = findText(file_name, "DIR");
  // Separators at the end are taken off first, so that the last one found below stands before the
  // final part of the path even when the name ends in a backslash.
  Text trimmed = trimRight(file_name);
  while (!trimmed.empty() && (trimmed.back() == '\\' || trimmed.back() == '/')) trimmed.pop_back();
  const std::size_t last_part = trimmed.find_last_of("\\/:");
  const std::int16_t printed = printedDirectoryNumber(file_name);  // known to print
  if (dir_at == 0) {
    context_.add(name, 0,
                 "holds no capital \"DIR\": its directory number is taken from its characters 3 "
                 "and 4, " +
                     quoted(number_text) + ", and printed as " + std::to_string(printed));
  } else if (last_part != std::string::npos && static_cast<std::size_t>(dir_at) <= last_part) {
    // dir_at counts from 1 and last_part from 0, so the test holds when "DIR" begins before the
    // last separator. In "C:\DIR12\DIR4" dir_at is 4 and last_part is 8, so the number comes from
    // the folder "C:\DIR12\".
    context_.add(name, 0,
                 "its directory number is taken from the first \"DIR\" in it, in " +
                     quoted(trimmed.substr(0, last_part + 1)) + ", so it reads " +
                     quoted(number_text) + " and is printed as " + std::to_string(printed));
  }
  // emplace() leaves an existing entry alone, so a third directory with the same number is
  // compared with the first one, not the second.
  const auto [first, fresh] = numbered_.emplace(printed, index);
  if (fresh) return;
  const Text& other = context_.state.directories.record(first->second).file_name;
  // Exclusions compare the match form, not the printed number, so two names that print alike may
  // still be told apart by an exclusion.
  const bool both = directoryMatchForm(other) == directoryMatchForm(file_name);
  context_.add(name, 0,
               "the directory number " + std::to_string(printed) + " is printed for " +
                   quoted(trimRight(other)) + " too, so their lines cannot be told apart; " +
                   (both ? "an exclusion that leaves out one of them leaves out both"
                         : "an exclusion can leave out either one alone"));
}

void DirectoryFigures::checkTotals(const std::string& name, std::int64_t files) {
  RunState& state = context_.state;
  // This 64-bit sum runs beside the total in the run state, which is held to the range of the
  // report's own type, and shows when that total has left the true value.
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
  // Told once, at the first directory where the exact sum leaves the range; later lines build on
  // the same altered total.
  if (!told_byte_total_ && (exact_bytes_ > kLargestLong || exact_bytes_ < -kLargestLong - 1)) {
    told_byte_total_ = true;
    context_.add(name, 0,
                 "the running byte total passes " + withCommas(kLargestLong) + " here, at " +
                     withCommas(exact_bytes_) + ": the line shows " +
                     fieldShown(formatNumberField(kByteFieldPattern, state.running_byte_total)) +
                     " instead, and the lines after it go on from there");
  }
  // The reset comes last because the findings above still show the file subtotal.
  resetSubtotals(state);
}

}  // namespace voltally::check
