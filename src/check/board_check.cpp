#include "check/board_check.h"

#include "check/check_context.h"
#include "check/configuration_check.h"
#include "check/list_check.h"
#include "check/listing_check.h"
#include "check/shown_text.h"
#include "input/dos_name.h"
#include "input/drive_map.h"

namespace voltally {
namespace check {
namespace {

bool isDriveFolder(const std::string& root, char letter) {
  const std::size_t slash = root.rfind('/');
  return driveFolderLetter(slash == std::string::npos ? root : root.substr(slash + 1)) == letter;
}

DriveLayout layOutDrives(platform::FileSystem& files) {
  const DriveMap map(files);
  DriveLayout drives;
  drives.current_drive = map.context().current_drive;
  drives.working_directory = files.workingDirectory();
  for (const char letter : map.context().drives) {
    DosName root;
    root.drive = letter;
    drives.roots[letter] = map.hostPath(root);
  }
  const auto current = drives.roots.find(drives.current_drive);
  drives.from_drive_folder =
      current != drives.roots.end() && isDriveFolder(current->second, drives.current_drive);
  if (map.context().current_directory) {
    DosName folder;
    folder.drive = drives.current_drive;
    folder.components = *map.context().current_directory;
    drives.current_folder = folder.text();
  }
  return drives;
}

std::string driveLines(const CheckContext& context) {
  const DriveLayout& drives = context.drives;
  std::string lines;
  for (const auto& [letter, root] : drives.roots) {
    lines += std::string{letter, ':'} + " is " + context.shownPath(root);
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

// A device name's own colon ("KYBD:") stands for the one after the name.
std::string findingLine(const Finding& finding) {
  std::string line = finding.name;
  if (!line.ends_with(':')) line += ':';
  if (finding.line > 0) line += std::to_string(finding.line) + ":";
  return line + " " + finding.text + "\n";
}

}  // namespace
}  // namespace check

CheckOutcome checkBoard(platform::FileSystem& files) {
  using namespace check;
  CheckContext context(files);
  context.drives = layOutDrives(context.files);
  int directories = 0;
  if (checkConfiguration(context) && checkDirectoryList(context)) {
    checkExclusions(context);
    directories = checkDirectories(context);
  }
  CheckOutcome outcome;
  outcome.text = driveLines(context);
  for (const Finding& finding : context.findings) outcome.text += findingLine(finding);
  outcome.findings = static_cast<int>(context.findings.size());
  outcome.text += counted(directories, "directory", "directories") + ", " +
                  counted(outcome.findings, "finding", "findings") + "\n";
  return outcome;
}

}  // namespace voltally
