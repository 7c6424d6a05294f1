#include "check/run_problems.h"

#include "check/configuration_check.h"
#include "check/list_check.h"
#include "check/listing_check.h"
#include "check/shown_text.h"
#include "tally/exclusion_rule.h"
#include "tally/step.h"
#include "text/text_functions.h"

namespace voltally::check {
namespace {

constexpr std::string_view kConfigurationName = "VOLTALLY.CFG";

std::string message(const Problem& problem) {
  return std::string(RunError(problem.code).message());
}

// What the directory line shows of a listing not read to its end.
std::string countedBefore(const Problem& problem) {
  if (problem.files == 0 && problem.bytes == 0) return "zeros";
  return "only the " + counted(problem.files, "file", "files") + " and " +
         counted(problem.bytes, "byte", "bytes") + " before it";
}

std::string listMissingLine(const RunState& run) {
  return quoted(run.list_file_name + " file was not found ");
}

// The problem as the run saw it, for when the files no longer show it.
Finding toldFromTheRun(const RunState& run, const Problem& problem) {
  const std::string item = "item " + withCommas(problem.item);
  switch (problem.kind) {
    case ProblemKind::kConfigurationMissing:
      return {std::string(kConfigurationName), 0,
              "could not be opened (" + message(problem) +
                  "), so the report shows only \"VOLTALLY.CFG File was not found in current "
                  "directory.\""};
    case ProblemKind::kConfigurationCutShort:
      return {std::string(kConfigurationName), 0,
              item + " could not be read (" + message(problem) +
                  "): the reading ended there, as at the end of the file"};
    case ProblemKind::kConfigurationLinesJoined:
      return {std::string(kConfigurationName), 0,
              item +
                  " ran lines together: a line feed without a carriage return is dropped "
                  "inside an item; write the file with CR LF line ends"};
    case ProblemKind::kConfigurationItemsIgnored:
      return {std::string(kConfigurationName), 0,
              item +
                  " and the items after it are ignored: only 11 are read (the list file "
                  "name and 10 exclusions)"};
    case ProblemKind::kListMissing:
      return {shownBytes(run.list_file_name), 0,
              "could not be used (" + message(problem) + "), so the report shows " +
                  listMissingLine(run) + " and no directory"};
    case ProblemKind::kListingNotRead:
      return {directoryName(run, problem.record), 0,
              "could not be read to its end (" + message(problem) +
                  "), so the directory line shows " + countedBefore(problem)};
    case ProblemKind::kEndedEarly:
      break;
  }
  const std::string name =
      problem.record > 0 ? directoryName(run, problem.record) : shownBytes(run.list_file_name);
  return {name, 0,
          "the report ends with the line \"" + message(problem) + " in module VOLTALLY at step " +
              std::to_string(stepNumber(problem.step)) + "\", and no closing lines"};
}

// The check's finding of the problem: the parts of the check that read what
// it concerns, run again over the files as they are now.
std::optional<Finding> toldByTheCheck(platform::FileSystem& files, const RunState& run,
                                      const Problem& problem) {
  CheckContext context(files);
  context.drives = layOutDrives(context.files);
  switch (problem.kind) {
    case ProblemKind::kConfigurationMissing:
    case ProblemKind::kConfigurationCutShort:
    case ProblemKind::kConfigurationLinesJoined:
    case ProblemKind::kConfigurationItemsIgnored:
      checkConfiguration(context);
      break;
    case ProblemKind::kListMissing:
      if (checkConfiguration(context) && context.state.list_file_name == run.list_file_name) {
        checkDirectoryList(context);
      }
      break;
    case ProblemKind::kListingNotRead:
      context.state = run;
      context.state.problems.clear();
      context.state.current_index = problem.record;
      context.state.byte_subtotal = 0;
      context.state.file_subtotal = 0;
      checkListing(context);
      break;
    case ProblemKind::kEndedEarly:
      // The one signal that a board causes there: a directory number that
      // cannot be printed.
      if (problem.step != Step::kScanDirectory || problem.record == 0) return std::nullopt;
      try {
        printedDirectoryNumber(run.directories.record(problem.record).file_name);
      } catch (const RunError& signal) {
        passOnShortage(signal);
        return Finding{directoryName(run, problem.record), 0,
                       refusedNumberText(run, problem.record, signal), problem};
      }
      return std::nullopt;
  }
  // The same problem: the same kind, directory and, for a listing, at its
  // open or at its reading.
  for (Finding& finding : context.findings) {
    if (finding.problem && finding.problem->kind == problem.kind &&
        finding.problem->record == problem.record && finding.problem->opened == problem.opened) {
      return std::move(finding);
    }
  }
  return std::nullopt;
}

}  // namespace

std::vector<Finding> tellRunProblems(platform::FileSystem& files, const RunState& run) {
  std::vector<Finding> lines;
  for (const Problem& problem : run.problems) {
    std::optional<Finding> told = toldByTheCheck(files, run, problem);
    lines.push_back(told ? std::move(*told) : toldFromTheRun(run, problem));
  }
  return lines;
}

}  // namespace voltally::check
