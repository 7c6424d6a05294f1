/*
 * Walks the directory table with the stage's own stepping and exclusion test, and checks the
 * directories that get a line. checkNumber() must pass before the figures are taken, because they
 * print the number without catching a signal. Problems are settled directory by directory, and a
 * number that cannot be printed ends the walk.
 */
#include "check/directory_walk.h"

#include "check/directory_figures.h"
#include "check/listing_scan.h"
#include "check/run_problems.h"
#include "check/shown_text.h"
#include "report/report_text.h"
#include "tally/directory_stage.h"
#include "tally/exclusion_rule.h"

namespace voltally::check {

bool checkNumber(CheckContext& context) {
  RunState& state = context.state;
  const int index = state.current_index;
  const Text& file_name = state.directories.record(index).file_name;
  // Called just for its signal; the number itself is not used here.
  const std::optional<RunError> refused = signalOf([&] { printedDirectoryNumber(file_name); });
  if (!refused) return true;
  const RunError& signal = *refused;
  noteEndedEarly(state, signal, Step::kScanDirectory);
  // back() is the problem that noteEndedEarly() has just noted, so nothing may be added between
  // the two calls.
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

int checkDirectories(CheckContext& context) {
  // Kept outside the loop because totals and printed numbers run across directories.
  DirectoryFigures figures(context);
  int directories = 0;
  while (nextDirectory(context.state) != Step::kClosing) {
    if (testExclusion(context.state) == Step::kNextDirectory) continue;
    // The report reads the listing first, but its line, where the number is
    // printed, never comes, and neither does any after it.
    if (!checkNumber(context)) {
      // The break skips the settling at the end of the loop, so it is done here.
      settleProblems(context);
      break;
    }
    ++directories;
    const std::string name = directoryName(context.state, context.state.current_index);
    // checkListing() runs before the body of check(), being its argument, and gives the count of
    // files.
    figures.check(name, checkListing(context));
    settleProblems(context);
  }
  return directories;
}

}  // namespace voltally::check
