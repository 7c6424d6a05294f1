/*
 * Pairs each problem that a report run noted with a finding that explains it. During a check,
 * settleProblems matches the problems and findings added since its last call by same() and moves
 * two marks in the context forward. After a run, tellRunProblems takes the problems one by one:
 * toldByTheCheck builds a new context, repeats the part of the check that fits the kind and lets
 * settleProblems do the matching there. Both ways fall back on toldFromTheRun, which takes only
 * the run's state and the problem.
 */
#include "check/run_problems.h"

#include "check/configuration_check.h"
#include "check/directory_list_check.h"
#include "check/directory_walk.h"
#include "check/listing_scan.h"
#include "check/shown_text.h"
#include "report/report_text.h"
#include "tally/board_format.h"
#include "tally/exclusion_rule.h"
#include "tally/step.h"

namespace voltally::check {
namespace {

std::string message(const Problem& problem) {
  return std::string(RunError(problem.code).message());
}

// What the directory line shows of a listing not read to its end.
std::string countedBefore(const Problem& problem) {
  // A listing that failed before anything was counted gives "zeros"; one that failed after 1 file
  // of 1,234 bytes gives "only the 1 file and 1,234 bytes counted before".
  if (problem.files == 0 && problem.bytes == 0) return "zeros";
  return "only the " + counted(problem.files, "file", "files") + " and " +
         counted(problem.bytes, "byte", "bytes") + " counted before";
}

// The same problem: of the same kind and directory and, for a listing, at
// its open or at its reading.
bool same(const Problem& a, const Problem& b) {
  // Error code, item, step and counts are left out, so a problem still matches when the files,
  // read again, fail with another code.
  return a.kind == b.kind && a.record == b.record && a.opened == b.opened;
}

// The run's state as it stood at directory `record`, without the problems
// it noted, for a part of the check to go on from there.
void standAtRecord(CheckContext& context, const RunState& run, std::int16_t record) {
  context.state = run;
  // Old problems left in the copy could be settled along with those this part notes, and get
  // findings here.
  context.state.problems.clear();
  context.state.current_index = record;
}

// The check's findings of `problem`: the parts of the check that read what
// it concerns, run again over the files as they are now.
std::optional<Finding> toldByTheCheck(platform::FileSystem& files, const RunState& run,
                                      const Problem& problem) {
  // A context for each problem keeps the findings of one from being matched with another.
  CheckContext context(files);
  switch (problem.kind) {
    case ProblemKind::kConfigurationMissing:
    case ProblemKind::kConfigurationCutShort:
    case ProblemKind::kConfigurationLinesJoined:
    case ProblemKind::kConfigurationItemsIgnored:
      checkConfiguration(context);
      break;
    case ProblemKind::kListMissing:
      // The list is checked only if the configuration still gives the name the run used. Otherwise
      // the check would tell of another file, so the run's own words serve instead.
      if (checkConfiguration(context) && context.state.list_file_name == run.list_file_name) {
        checkDirectoryList(context);
      }
      break;
    case ProblemKind::kListingNotRead:
      standAtRecord(context, run, problem.record);
      // The copied state brings the run's subtotals along, so they are reset before the listing is
      // counted again.
      resetSubtotals(context.state);
      checkListing(context);
      break;
    case ProblemKind::kEndedEarly:
      standAtRecord(context, run, problem.record);
      // Only an end while scanning a directory has a part to repeat; for any other step nothing
      // runs here and the caller falls back on the run's words.
      if (problem.record > 0 && problem.step == Step::kScanDirectory) checkNumber(context);
      break;
  }
  settleProblems(context);
  for (Finding& finding : context.findings) {
    // The part may tell other problems too, so only the one asked for is returned. `finding`
    // refers into the context, which ends here, so it is moved out explicitly.
    if (finding.is_problem && same(*finding.problem, problem)) return std::move(finding);
  }
  return std::nullopt;
}

}  // namespace

void settleProblems(CheckContext& context) {
  const std::size_t first = context.settled_findings;
  const std::vector<Problem>& problems = context.state.problems;
  for (std::size_t p = context.settled_problems; p < problems.size(); ++p) {
    bool told = false;
    // Findings appended below join this range, but they are already marked as problems and are
    // passed over.
    for (std::size_t f = first; f < context.findings.size() && !told; ++f) {
      Finding& finding = context.findings[f];
      // A finding tells at most one problem: once marked it no longer matches, so a second problem
      // of the same kind and directory takes the next match or gets a finding of its own.
      if (!finding.is_problem && finding.problem && same(*finding.problem, problems[p])) {
        // same() compares only part of a problem, so the noted one replaces the finding's copy and
        // brings its own code, item, step and counts.
        finding.problem = problems[p];
        finding.is_problem = told = true;
      }
    }
    if (!told) {
      Finding finding = toldFromTheRun(context.state, problems[p]);
      finding.is_problem = true;
      context.findings.push_back(std::move(finding));
    }
  }
  // Both marks move past the findings appended here as well, so the next call matches only what
  // comes later.
  context.settled_problems = problems.size();
  context.settled_findings = context.findings.size();
}

Finding toldFromTheRun(const RunState& run, const Problem& problem) {
  const std::string item = "item " + withCommas(problem.item);
  const auto finding = [&](std::string name, std::string text) {
    return Finding{std::move(name), 0, std::move(text), problem};
  };
  switch (problem.kind) {
    case ProblemKind::kConfigurationMissing:
      return finding(std::string(kConfigurationName), "could not be opened (" + message(problem) +
                                                          "), so the report shows only " +
                                                          quoted(kConfigurationMissingText));
    case ProblemKind::kConfigurationCutShort:
      return finding(std::string(kConfigurationName),
                     item + " could not be read (" + message(problem) +
                         "): the reading ended there, as at the end of the file, and the items "
                         "after it are lost");
    case ProblemKind::kConfigurationLinesJoined:
      return finding(std::string(kConfigurationName),
                     item +
                         " runs lines together: a line feed without a carriage return is "
                         "dropped inside an item; write the file with CR LF line ends");
    case ProblemKind::kConfigurationItemsIgnored:
      return finding(std::string(kConfigurationName),
                     item +
                         " and the items after it are ignored: only 11 are read (the list file "
                         "name and 10 exclusions)");
    case ProblemKind::kListMissing:
      return finding(shownBytes(run.list_file_name),
                     "could not be read and cut into records (" + message(problem) +
                         "), so the report shows " + quoted(listMissingLine(run.list_file_name)) +
                         " and no directory");
    case ProblemKind::kListingNotRead:
      return finding(directoryName(run, problem.record),
                     "could not be read to its end (" + message(problem) + "), so its line shows " +
                         countedBefore(problem));
    case ProblemKind::kEndedEarly:
      break;
  }
  // An early end is told under the directory being worked on, or under the configuration file when
  // the record is not above 0.
  const std::string name =
      problem.record > 0 ? directoryName(run, problem.record) : std::string(kConfigurationName);
  return finding(name, "the report ends with the line \"" +
                           unhandledLine(message(problem), stepNumber(problem.step)) +
                           "\", without its closing lines");
}

std::vector<Finding> tellRunProblems(platform::FileSystem& files, const RunState& run) {
  return shortageAsItsOwn([&] {
    std::vector<Finding> lines;
    for (const Problem& problem : run.problems) {
      std::optional<Finding> told = toldByTheCheck(files, run, problem);
      lines.push_back(told ? std::move(*told) : toldFromTheRun(run, problem));
    }
    return lines;
  });
}

}  // namespace voltally::check
