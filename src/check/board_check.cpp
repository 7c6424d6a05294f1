#include "check/board_check.h"

#include "check/check_context.h"
#include "check/configuration_check.h"
#include "check/directory_list_check.h"
#include "check/directory_walk.h"
#include "check/listing_scan.h"
#include "check/open_failure.h"
#include "check/run_problems.h"
#include "check/shown_text.h"
#include "input/dos_name.h"
#include "input/drive_map.h"

namespace voltally {
namespace check {
namespace {

std::string driveLines(CheckContext& context) {
  const DriveLayout& drives = context.drives;
  std::string lines;
  for (const auto& [letter, root] : drives.roots) {
    lines += std::string{letter, ':'} + " is " + context.shownPath(root);
    const bool missing = context.files.inspect(root).type == platform::EntryType::kMissing;
    if (letter == drives.current_drive && drives.from_drive_folder) {
      lines += ", the folder " + context.shownPath(root.substr(root.rfind('/') + 1)) +
               " above the current folder";
    } else if (drives.from_drive_folder) {
      lines += ", beside it";
    } else if (context.code_page_437) {
      lines += ", a drive of the host";
    } else {
      lines += ", the host's root: no folder named drive_" +
               std::string(1, static_cast<char>(letter - 'A' + 'a')) +
               " lies above the current folder";
    }
    if (missing) {
      const std::string link = linkSaid(context, root);
      lines += link.empty() ? ", which does not exist" : link;
    }
    lines += '\n';
  }
  if (drives.working_directory && !drives.current_folder.empty()) {
    // The MS-DOS form holds the working directory's folders as the host names
    // them, which the report uses as they are.
    const std::string dos_form = context.code_page_437 ? context.shownPath(drives.current_folder)
                                                       : shownBytes(drives.current_folder);
    lines += "the current folder, " + context.shownPath(*drives.working_directory) + ", is " +
             dos_form + "\n";
  } else {
    lines +=
        "the current folder cannot be told: names that do not begin at a drive's root "
        "are not found\n";
  }
  return lines;
}

std::string findingLine(const Finding& finding) {
  return findingPlace(finding) + (finding.is_problem ? " problem: " : " note: ") + finding.text +
         "\n";
}

// The parts of the check in the run's order, each only where the report
// gets to it. Returns how many directories the report gives a line.
int followTheRun(CheckContext& context) {
  // One settling for both: the configuration's finding of an empty list
  // file name tells the list's problem.
  const bool configuration = checkConfiguration(context);
  const bool list = configuration && checkDirectoryList(context);
  settleProblems(context);
  if (!list) return 0;
  checkExclusions(context);
  return checkDirectories(context);
}

}  // namespace
}  // namespace check

CheckOutcome checkBoard(platform::FileSystem& files) {
  using namespace check;
  return shortageAsItsOwn([&] {
    CheckContext context(files);
    const int directories = followTheRun(context);
    CheckOutcome outcome;
    outcome.text = driveLines(context);
    for (const Finding& finding : context.findings) {
      outcome.text += findingLine(finding);
      ++(finding.is_problem ? outcome.problems : outcome.notes);
    }
    outcome.text += counted(directories, "directory", "directories") + ", " +
                    counted(outcome.problems, "problem", "problems") + ", " +
                    counted(outcome.notes, "note", "notes") + "\n";
    return outcome;
  });
}

}  // namespace voltally
